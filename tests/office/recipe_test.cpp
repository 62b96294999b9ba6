// The README's several-logins recipe, word for word: its commands (in the paragraph "A second
// workstation") run as root with the office's folders in place of /etc/pelmora and /srv/pelmora,
// then the administrator's `pelmora-config --apply` and each login's `pelmora` through the
// installed launchers. Both logins get a working calendar: each starts to its main window, having
// written its account on the way, and a second start of each finds it. Under umask 022 and 007.
#include "tests/office/screen.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace pelmora::office;
using pelmora::desktop::Desktop;

class Recipe : public ::testing::TestWithParam<mode_t> {};

TEST_P(Recipe, BothLoginsGetAWorkingCalendar)
{
    if (const QString why = Office::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const mode_t mask = GetParam();
    Office o(QStringLiteral("recipe-%1").arg(mask, 3, 8, QLatin1Char('0')), mask);
    Desktop d(QStringLiteral("office-recipe-%1").arg(mask, 3, 8, QLatin1Char('0')));
    if (!d.ok())
        GTEST_SKIP() << d.reason().toStdString();
    QString why;
    QString prefix = Desktop::installedPrefix(&why);
    ASSERT_FALSE(prefix.isEmpty()) << why.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(prefix).constData(), 0755), 0); // the logins run the installed tree
    const QString bin = prefix + QStringLiteral("/bin");

    const QString failed = installOffice(o, bin + QStringLiteral("/pelmora-config"));
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();

    for (int round = 1; round <= 2; ++round) {
        for (const Login* l : {&o.admin(), &o.colleague()}) {
            const QString name = QStringLiteral("office-recipe-%1-%2-%3").arg(mask, 3, 8, QLatin1Char('0')).arg(l->name).arg(round);
            Session s = startOnDesktop(o, d, *l, name, 30000, {bin + QStringLiteral("/pelmora")});
            ASSERT_TRUE(s.main.valid()) << l->name.toStdString() << ", start " << round << ": " << s.describe().toStdString()
                                        << "\n" << s.process->result().describe().toStdString();
            Desktop::save(d.grab(d.waitForSettled(s.main)), name + QStringLiteral("-main"));
            // The first start wrote the login's account (the first-use window); the second shows no
            // window but the main one.
            if (round == 2) {
                EXPECT_TRUE(s.messages.isEmpty()) << s.describe().toStdString();
            }
            EXPECT_TRUE(s.process->stop(10000)) << s.process->result().describe().toStdString();
            EXPECT_EQ(s.process->result().status, 0) << s.process->result().describe().toStdString();
        }
    }
}

// The administrator runs the configuration tool again later (it converts the database into a new
// one and rewrites the machine settings): the settings stay the office's, and both logins still
// start to their main windows.
TEST_P(Recipe, ALaterApplyKeepsTheOfficeWorking)
{
    if (const QString why = Office::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const mode_t mask = GetParam();
    const QString tag = QStringLiteral("reapply-%1").arg(mask, 3, 8, QLatin1Char('0'));
    Office o(tag, mask);
    Desktop d(QStringLiteral("office-") + tag);
    if (!d.ok())
        GTEST_SKIP() << d.reason().toStdString();
    const QString failed = installOffice(o);
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    for (const Login* l : {&o.admin(), &o.colleague()}) {
        Session s = startOnDesktop(o, d, *l, QStringLiteral("office-") + tag + QStringLiteral("-first-") + l->name, 30000);
        ASSERT_TRUE(s.main.valid()) << l->name.toStdString() << ": " << s.describe().toStdString();
        s.process->stop(10000);
    }

    RunOptions apply;
    apply.timeoutMs = 60000;
    const Ran again = o.run(o.admin(), {binDir() + QStringLiteral("/PelmoraConfig"), QStringLiteral("--apply")}, apply);
    ASSERT_EQ(again.status, 0) << again.describe().toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(o.machineSettings()).constData(), &st), 0);
    EXPECT_EQ(st.st_gid, o.group());
    EXPECT_EQ(st.st_mode & 07777, 0640u) << std::oct << (st.st_mode & 07777);

    for (const Login* l : {&o.admin(), &o.colleague()}) {
        Session s = startOnDesktop(o, d, *l, QStringLiteral("office-") + tag + QStringLiteral("-again-") + l->name, 30000);
        EXPECT_TRUE(s.main.valid() && s.messages.isEmpty()) << l->name.toStdString() << ": " << s.describe().toStdString()
                                                            << "\n" << s.process->result().describe().toStdString();
        s.process->stop(10000);
    }
}

INSTANTIATE_TEST_SUITE_P(Office, Recipe, ::testing::Values(mode_t(022), mode_t(007)),
                         [](const ::testing::TestParamInfo<mode_t>& info) {
                             return info.param == 022 ? std::string("Umask022") : std::string("Umask007");
                         });

} // namespace
