// Two logins on the file database at once: the colleague's program is open while the
// administrator starts and writes (the account the first-use window makes, the day's backup), then
// the colleague writes while the administrator's is open, and the administrator backs up and
// restores in the setup window while the colleague's is open. Nothing is lost: each login's next
// start goes straight to its main window, and the day's backup belongs to the office's group.
// Under umask 022 and 007.
#include "tests/office/screen.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace pelmora::office;
using pelmora::desktop::Desktop;

class Together : public ::testing::TestWithParam<mode_t> {};

TEST_P(Together, BothWriteWhileTheOtherIsOpenAndNothingIsLost)
{
    if (const QString why = Office::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const mode_t mask = GetParam();
    const QString tag = QStringLiteral("together-%1").arg(mask, 3, 8, QLatin1Char('0'));
    Office o(tag, mask);
    Desktop d(QStringLiteral("office-") + tag);
    if (!d.ok())
        GTEST_SKIP() << d.reason().toStdString();
    const QString failed = installOffice(o);
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();

    // The colleague's program opens first and waits at its first window (the first-use window).
    RunOptions options;
    options.display = d.display();
    std::unique_ptr<Process> colleague = o.start(o.colleague(), {binDir() + QStringLiteral("/Pelmora")}, options);
    ASSERT_TRUE(Desktop::waitUntil([&] {
        for (const auto& w : d.windows())
            if (w.pid == colleague->pid() && w.viewable && w.framed && !isSplash(d.display(), w.id))
                return true;
        return !colleague->running();
    }, 30000)) << d.describeWindows().toStdString();

    // The administrator starts meanwhile: the account is written, the day's backup made.
    Session admin = startOnDesktop(o, d, o.admin(), QStringLiteral("office-") + tag + QStringLiteral("-anna"), 30000);
    ASSERT_TRUE(admin.main.valid()) << admin.describe().toStdString() << "\n" << admin.process->result().describe().toStdString();
    const QString backup = o.shared() + QStringLiteral("/AUTOBAK.Pelmora.mdb");
    EXPECT_TRUE(QFileInfo::exists(backup));

    // The colleague answers its first-use window while the administrator's program is open.
    Session bo = driveOnDesktop(d, std::move(colleague), o.colleague(), QStringLiteral("office-") + tag + QStringLiteral("-bo"), 30000);
    EXPECT_TRUE(bo.main.valid()) << bo.describe().toStdString() << "\n" << bo.process->result().describe().toStdString();
    Desktop::save(d.waitForStill(d.screen()), QStringLiteral("office-") + tag + QStringLiteral("-both"));
    EXPECT_TRUE(admin.process->stop(10000));

    // While the colleague's program is open, the administrator backs up and restores in the setup
    // window.
    RunOptions helper;
    helper.timeoutMs = 30000;
    const Ran r = o.run(o.admin(), {binDir() + QStringLiteral("/office_setupwindow"), QStringLiteral("--backup"),
                                    QStringLiteral("--restore")}, helper);
    EXPECT_EQ(r.status, 0) << r.describe().toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("DONE backup")) && r.output.contains(QStringLiteral("DONE restore")))
        << r.describe().toStdString();
    EXPECT_TRUE(bo.process->running()) << bo.process->result().describe().toStdString();
    EXPECT_TRUE(bo.process->stop(10000));
    EXPECT_EQ(bo.process->result().status, 0) << bo.process->result().describe().toStdString();

    // Nothing lost: each login's next start goes straight to its main window, without a word.
    for (const Login* l : {&o.admin(), &o.colleague()}) {
        Session again = startOnDesktop(o, d, *l, QStringLiteral("office-") + tag + QStringLiteral("-again-") + l->name, 30000);
        EXPECT_TRUE(again.main.valid() && again.messages.isEmpty())
            << l->name.toStdString() << ": " << again.describe().toStdString() << "\n"
            << again.process->result().describe().toStdString();
        again.process->stop(10000);
    }
    // The backup belongs to the office: every login may replace it on a later day.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(backup).constData(), &st), 0);
    EXPECT_EQ(st.st_gid, o.group());
    EXPECT_EQ(st.st_mode & 0060, 0060u) << "mode " << std::oct << (st.st_mode & 07777);
}

INSTANTIATE_TEST_SUITE_P(Office, Together, ::testing::Values(mode_t(022), mode_t(007)),
                         [](const ::testing::TestParamInfo<mode_t>& info) {
                             return info.param == 022 ? std::string("Umask022") : std::string("Umask007");
                         });

} // namespace
