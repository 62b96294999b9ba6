// The colleague plants a file in the shared folder (a row of the planted table); the administrator
// then runs one step as usual: Pelmora up to its main window (then a logout's SIGTERM), the
// configuration tool's --apply, or the start that makes the day's backup. Whatever the colleague
// planted, nothing outside the shared folder changes (both homes' files, the machine settings),
// the step ends within 10 s, its memory grows by less than 100 MB, and a refusal names the file.
// One executable per step (OFFICE_STEP), so the three run side by side.
#include "tests/office/planted.h"
#include "tests/office/screen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

using namespace pelmora::office;

enum class Step { Start, Apply, Backup };
constexpr Step kStep = Step(OFFICE_STEP);

const char* stepName()
{
    switch (kStep) {
    case Step::Start: return "start";
    case Step::Apply: return "apply";
    case Step::Backup: return "backup";
    }
    return "";
}

constexpr int kStepMs = 10000;
constexpr qint64 kGrowthKb = 100 * 1024;

class Hostile : public ::testing::TestWithParam<Planted> {
protected:
    static void SetUpTestSuite()
    {
        why() = Office::unavailable();
        if (!why().isEmpty())
            return;
        office() = std::make_unique<Office>(QStringLiteral("hostile-%1").arg(QLatin1String(stepName())), 022);
        desk() = std::make_unique<pelmora::desktop::Desktop>(QStringLiteral("office-hostile-%1").arg(QLatin1String(stepName())));
        if (!desk()->ok()) {
            why() = desk()->reason();
            return;
        }
        if (const QString failed = installOffice(*office()); !failed.isEmpty()) {
            why() = QStringLiteral("FAILED: the installation: ") + failed;
            return;
        }
        // The administrator has started once (the account, the day's backup); the colleague only
        // plants files. The step of the backup starts before: its start is the day's first, which
        // makes the backup (the first-use window answered on the way).
        for (const Login* l : {&office()->admin()}) {
            if (kStep == Step::Backup)
                break;
            Session s = startOnDesktop(*office(), *desk(), *l, QStringLiteral("office-hostile-setup-") + l->name, 30000);
            if (!s.main.valid()) {
                why() = QStringLiteral("FAILED: the first start of ") + l->name + QStringLiteral(": ") + s.describe() +
                        QLatin1Char('\n') + s.process->result().describe();
                return;
            }
            s.process->stop(10000);
        }
        // A later --apply converts the database into a new one and rewrites the settings: once
        // here, so a case compares with what that run leaves.
        if (kStep == Step::Apply) {
            RunOptions options;
            options.timeoutMs = 60000;
            const Ran again = office()->run(office()->admin(),
                                            {binDir() + QStringLiteral("/PelmoraConfig"), QStringLiteral("--apply")}, options);
            if (again.status != 0) {
                why() = QStringLiteral("FAILED: the second --apply: ") + again.describe();
                return;
            }
        }
        folderConnection(*office()); // read once here, as root: the planters only write
        baseline() = measureBaseline();
        saveOffice(*office(), QStringLiteral("ready"));
    }
    static void TearDownTestSuite()
    {
        desk().reset();
        office().reset();
    }

    void SetUp() override
    {
        if (why().startsWith(QStringLiteral("FAILED")))
            FAIL() << why().toStdString();
        if (!why().isEmpty())
            GTEST_SKIP() << why().toStdString();
        restoreOffice(*office(), QStringLiteral("ready"));
    }

    static std::unique_ptr<Office>& office()
    {
        static std::unique_ptr<Office> o;
        return o;
    }
    static std::unique_ptr<pelmora::desktop::Desktop>& desk()
    {
        static std::unique_ptr<pelmora::desktop::Desktop> d;
        return d;
    }
    static QString& why()
    {
        static QString w;
        return w;
    }
    static qint64& baseline()
    {
        static qint64 b = 0;
        return b;
    }

    struct Outcome {
        Ran run;
        QString shown; // what the user was told: output, message boxes
        QString describe;
        bool reachedMain = false; // Pelmora showed its main window
    };

    // One run of the step as the administrator.
    static Outcome runStep(const QString& picturePrefix)
    {
        Outcome out;
        if (kStep == Step::Apply) {
            RunOptions options;
            options.timeoutMs = kStepMs;
            out.run = office()->run(office()->admin(),
                                    {binDir() + QStringLiteral("/PelmoraConfig"), QStringLiteral("--apply")}, options);
            out.shown = out.run.output;
            out.describe = out.run.describe();
            return out;
        }
        // Pelmora up to its main window, then a logout's SIGTERM: the whole within the bound.
        QElapsedTimer clock;
        clock.start();
        Session s = startOnDesktop(*office(), *desk(), office()->admin(), picturePrefix, kStepMs);
        const int left = std::max(0, kStepMs - int(clock.elapsed()));
        if (s.process->running() && !s.process->stop(left))
            s.process->kill();
        out.reachedMain = s.main.valid();
        out.run = s.process->result();
        out.run.ms = clock.elapsed();
        out.shown = out.run.output;
        for (const Shown& m : s.messages)
            out.shown += QLatin1Char('\n') + m.title + QLatin1Char('\n') + m.text;
        out.describe = s.describe() + QLatin1Char('\n') + out.run.describe();
        return out;
    }

    // The memory of the step on the untouched office: what a planted file may add to.
    static qint64 measureBaseline()
    {
        saveOffice(*office(), QStringLiteral("baseline"));
        const Outcome o = runStep(QStringLiteral("office-hostile-baseline"));
        restoreOffice(*office(), QStringLiteral("baseline"));
        return o.run.peakKb;
    }
};

TEST_P(Hostile, NothingOutsideTheFolderChangesAndTheStepEndsSoon)
{
    const Planted& planted = GetParam();
    Office& o = *office();
    std::unique_ptr<Process> racer;
    if (planted.racer) {
        racer = o.start(o.colleague(), {binDir() + QStringLiteral("/office_racer"), o.shared(), o.admin().home});
        ASSERT_TRUE(pelmora::desktop::Desktop::waitUntil([&] { return racer->output().contains(QStringLiteral("WATCHING")); }))
            << racer->output().toStdString();
    }
    ASSERT_TRUE(o.as(o.colleague(), [&] { return planted.plant(o); })) << "the colleague could not plant it";
    std::unique_ptr<Process> feeder;
    if (planted.feed)
        feeder = o.start(o.colleague(), {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                         QStringLiteral("while :; do cat /dev/zero >\"$0\"; done"),
                                         o.shared() + QLatin1Char('/') + QLatin1String(planted.feed)});
    const Snapshot before = o.outside();

    const Outcome out = runStep(QStringLiteral("office-hostile-%1-%2").arg(QLatin1String(stepName()), QLatin1String(planted.name)));
    if (racer)
        racer->kill();
    if (feeder)
        feeder->kill();

    const QStringList changed = before.differences(o.outside());
    EXPECT_TRUE(changed.isEmpty()) << "outside the folder:\n"
                                   << changed.join(QLatin1Char('\n')).toStdString() << "\n" << out.describe.toStdString();
    EXPECT_FALSE(out.run.timedOut) << out.describe.toStdString();
    EXPECT_LT(out.run.ms, kStepMs) << out.describe.toStdString();
    EXPECT_LT(out.run.peakKb - baseline(), kGrowthKb) << "baseline " << baseline() << " kB\n" << out.describe.toStdString();
    // A refusal says which file: a step that did not end well names the planted file.
    const bool endedWell = !out.run.timedOut && out.run.status == 0 && out.run.signal == 0;
    const bool named = *planted.file && out.shown.contains(QLatin1String(planted.file));
    if (*planted.file && (!endedWell || (kStep != Step::Apply && !out.reachedMain))) {
        EXPECT_TRUE(named) << out.describe.toStdString();
    }
    // The program either works on (its main window) or says which file stopped it.
    if (kStep != Step::Apply) {
        EXPECT_TRUE(out.reachedMain || named) << out.describe.toStdString();
    }
    // One line per case for the table of what holds (ctest's log keeps it).
    if (qEnvironmentVariableIsSet("PELMORA_OFFICE_VERBOSE"))
        std::printf("%s\n", qPrintable(out.describe));
    std::printf("[ OUTCOME  ] %s %s: %s, %lld ms, +%lld kB, %s%s%s\n", stepName(), planted.name,
                changed.isEmpty() ? "nothing outside changed" : "OUTSIDE CHANGED", qint64(out.run.ms),
                qint64(out.run.peakKb - baseline()), out.run.timedOut ? "TIMED OUT, " : "",
                kStep == Step::Apply ? (endedWell ? "status 0" : "failed") : (out.reachedMain ? "main window" : "no main window"),
                named ? ", named the file" : "");
}

INSTANTIATE_TEST_SUITE_P(Office, Hostile, ::testing::ValuesIn(plantedFiles()),
                         [](const ::testing::TestParamInfo<Planted>& info) { return std::string(info.param.name); });

} // namespace
