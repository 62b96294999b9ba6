// The main program keeps answering while it reads a database of an earlier release (which may take
// minutes), and a SIGTERM (a logout, a shutdown) ends it within 3 seconds at any moment of its
// start, its settings as a normal quit leaves them. The slow read is a stand-in reader on the
// plug-in path that never ends and ignores SIGTERM, so only the program can end the wait.
#include "tests/desktop/desktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <random>
#include <sys/types.h>

namespace {

using namespace pelmora::desktop;

using DesktopTermination = DesktopTest;

constexpr int kEndsWithinMs = 3000;
const QString kReader = QStringLiteral("PelmoraJetReader");

QString sharedFolder(const Desktop& d) { return d.dataHome() + QStringLiteral("/pelmora/shared"); }

// The stand-in reader, first on the plug-in path (the program's own modules stay found after it).
void slowReaderFor(Desktop& d)
{
    const QString folder = d.home() + QStringLiteral("/slow-reader");
    QDir().mkpath(folder);
    QFile reader(folder + QLatin1Char('/') + kReader);
    ASSERT_TRUE(reader.open(QIODevice::WriteOnly));
    reader.write("#!/bin/sh\ntrap '' TERM\nwhile :; do sleep 1; done\n");
    reader.close();
    ASSERT_TRUE(reader.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    d.setEnv(QStringLiteral("PELMORA_PLUGIN_PATH"), folder + QLatin1Char(':') + binDir());
}

// The installation's database becomes a file of an earlier release (only its signature: the
// stand-in reader never reads it); the real one is kept beside.
void oldReleaseDatabase(const Desktop& d)
{
    const QString database = sharedFolder(d) + QStringLiteral("/Pelmora.mdb");
    ASSERT_TRUE(QFile::exists(database));
    QFile::remove(database + QStringLiteral(".current"));
    ASSERT_TRUE(QFile::rename(database, database + QStringLiteral(".current")));
    QByteArray jet(4096, '\0');
    jet.replace(4, 16, QByteArray("Standard Jet DB\0", 16));
    QFile f(database);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(jet);
}

// Every file of the settings folder with its content: what the programs keep between runs.
QMap<QString, QByteArray> settingsFiles(const Desktop& d)
{
    QMap<QString, QByteArray> out;
    const QDir dir(d.configHome() + QStringLiteral("/pelmora"));
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out.insert(name, f.readAll());
    }
    return out;
}

std::string describe(const std::vector<Program::Running>& tree)
{
    std::string out;
    for (const Program::Running& r : tree)
        out += std::to_string(r.pid) + " " + r.command.toStdString() + "\n";
    return out;
}

// SIGTERM to the program and all it started; true when every one of them has ended within the
// bound (the program's own end is then collected). What ran then and how long the end took are
// printed.
::testing::AssertionResult endsOnSigterm(Program& p, const char* moment, int pausedMs)
{
    const std::vector<Program::Running> before = p.tree();
    QElapsedTimer clock;
    clock.start();
    p.signalTree(SIGTERM);
    const bool ended = Desktop::waitUntil([&] { return p.tree().empty(); }, kEndsWithinMs, 5);
    const qint64 took = clock.elapsed();
    p.waitForExit(30000);
    std::cout << "SIGTERM " << pausedMs << " ms into " << moment << ": ended after " << took << " ms; ran:\n"
              << describe(before) << std::flush;
    if (!ended)
        return ::testing::AssertionFailure() << "still running " << took << " ms after SIGTERM:\n"
                                             << describe(p.tree()) << "was:\n"
                                             << describe(before) << "output:\n"
                                             << p.output().toStdString();
    return ::testing::AssertionSuccess() << "ended " << took << " ms after SIGTERM";
}

TEST_F(DesktopTermination, ASlowOldReleaseReadKeepsTheProgramAnsweringAndEndsOnSigterm)
{
    Program* first = nullptr;
    Window main;
    ASSERT_TRUE(startMain(first, main));
    ASSERT_TRUE(d.quit(*first, main));
    oldReleaseDatabase(d);
    slowReaderFor(d);

    Program& p = d.startScript();
    ASSERT_TRUE(Desktop::waitUntil([&] { return p.treeRuns(kReader); }, 60000)) << p.output().toStdString();
    const Window splash = d.waitForSettled(d.waitForNewWindow(p.pid(), {}));
    ASSERT_TRUE(splash.valid()) << d.describeWindows().toStdString();
    const QImage before = d.waitForStill(splash.client);
    Desktop::save(before, QStringLiteral("termination-slow-read-splash"));

    // Covered and uncovered: the program paints what was hidden while the read goes on.
    const QRect hidden = splash.client.adjusted(splash.client.width() / 4, splash.client.height() / 4,
                                                -splash.client.width() / 4, -splash.client.height() / 4);
    const QRgb magenta = qRgb(255, 0, 255);
    const uint32_t patch = d.showPatch(hidden, magenta);
    ASSERT_TRUE(Desktop::waitUntil([&] { return d.grab(QRect(hidden.center(), QSize(1, 1))).pixel(0, 0) == magenta; }));
    d.hidePatch(patch);
    const bool repainted = Desktop::waitUntil([&] { return d.grab(splash.client) == before; }, 30000);
    Desktop::save(d.grab(splash.client), QStringLiteral("termination-slow-read-uncovered"));
    EXPECT_TRUE(repainted) << "the splash was not repainted while the database was read";
    EXPECT_TRUE(p.treeRuns(kReader)) << "the read ended before the test did";

    // A second start reaches the first one and ends, as beside an idle program.
    Program& second = d.startScript();
    ASSERT_TRUE(second.waitForExit(30000)) << d.describeWindows().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.output().toStdString();
    EXPECT_FALSE(second.output().contains(QStringLiteral("does not answer"))) << second.output().toStdString();

    // SIGTERM to the program alone (the reader ignores it): the program gives the read up and ends.
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(::kill(pid_t(p.pid()), SIGTERM), 0);
    EXPECT_TRUE(Desktop::waitUntil([&] { return p.tree().empty(); }, kEndsWithinMs, 5))
        << clock.elapsed() << " ms after SIGTERM:\n"
        << describe(p.tree());
    ASSERT_TRUE(p.waitForExit(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.output().toStdString();
}

// One start after another, each ended by a SIGTERM at a random moment of one of its steps (the
// seed is printed; PELMORA_TEST_SEED repeats a run): the program ends within the bound each time,
// and what it keeps is what a normal quit keeps (the next start completes what the last one left,
// and the settings are the ones a normal quit writes).
TEST_F(DesktopTermination, ASigtermAtAnyMomentOfTheStartEndsTheProgramWithinTheBound)
{
    const quint32 seed = qEnvironmentVariableIsSet("PELMORA_TEST_SEED") ? qgetenv("PELMORA_TEST_SEED").toUInt()
                                                                        : QRandomGenerator::system()->generate();
    std::cout << "PELMORA_TEST_SEED=" << seed << std::endl;
    RecordProperty("seed", std::to_string(seed));
    SCOPED_TRACE("PELMORA_TEST_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pause = [&](int upToMs) {
        const int ms = std::uniform_int_distribution<int>(0, upToMs)(random);
        QThread::msleep(static_cast<unsigned long>(ms));
        return ms;
    };

    {
        SCOPED_TRACE("during PelmoraConfig --apply --first-start");
        Program& p = d.startScript();
        ASSERT_TRUE(Desktop::waitUntil([&] { return p.treeRuns(QStringLiteral("PelmoraConfig")); }, 30000, 2));
        const int ms = pause(150);
        EXPECT_TRUE(endsOnSigterm(p, "PelmoraConfig --apply --first-start", ms));
    }
    {
        SCOPED_TRACE("in the first-use window");
        Program& p = d.startScript();
        const Window firstUse = d.waitForWindow(Desktop::firstUseTitle(), p.pid(), 60000);
        ASSERT_TRUE(firstUse.valid()) << d.describeWindows().toStdString() << p.output().toStdString();
        Desktop::save(d.waitForStill(d.screen()), QStringLiteral("termination-first-use"));
        const int ms = pause(300);
        EXPECT_TRUE(endsOnSigterm(p, "the first-use window", ms));
    }
    {
        SCOPED_TRACE("a normal start and quit: its settings are the measure of the runs below");
        Program& p = d.startScript();
        const Window firstUse = d.waitForWindow(Desktop::firstUseTitle(), p.pid(), 60000);
        ASSERT_TRUE(firstUse.valid()) << "the first-use window is due again: " << d.describeWindows().toStdString();
        ASSERT_TRUE(d.activate(firstUse));
        d.key(QStringLiteral("Return"));
        const Window main = d.waitForWindow(Desktop::mainWindowTitle(), p.pid(), 60000);
        ASSERT_TRUE(main.valid()) << d.describeWindows().toStdString() << p.output().toStdString();
        ASSERT_TRUE(d.quit(p, d.waitForSettled(main)));
        EXPECT_EQ(p.exitCode(), 0) << p.output().toStdString();
    }
    const QMap<QString, QByteArray> settings = settingsFiles(d);
    ASSERT_FALSE(settings.isEmpty());
    {
        SCOPED_TRACE("during the splash");
        Program& p = d.startScript();
        ASSERT_TRUE(d.waitForNewWindow(p.pid(), {}, 60000).valid()) << p.output().toStdString();
        const int ms = pause(100);
        EXPECT_TRUE(endsOnSigterm(p, "the splash", ms));
        EXPECT_EQ(p.exitCode(), 0) << p.output().toStdString();
        EXPECT_TRUE(settingsFiles(d) == settings);
    }
    {
        SCOPED_TRACE("at the first refresh of the main window");
        Program& p = d.startScript();
        ASSERT_TRUE(d.waitForWindow(Desktop::mainWindowTitle(), p.pid(), 60000).valid()) << p.output().toStdString();
        const int ms = pause(300);
        Desktop::save(d.grab(), QStringLiteral("termination-at-first-refresh"));
        EXPECT_TRUE(endsOnSigterm(p, "the main window's first refresh", ms));
        EXPECT_EQ(p.exitCode(), 0) << p.output().toStdString();
        EXPECT_TRUE(settingsFiles(d) == settings) << "the settings differ from a normal quit's";
    }
    {
        SCOPED_TRACE("while an old release's database is read");
        oldReleaseDatabase(d);
        slowReaderFor(d);
        Program& p = d.startScript();
        ASSERT_TRUE(Desktop::waitUntil([&] { return p.treeRuns(kReader); }, 60000, 5)) << p.output().toStdString();
        const int ms = pause(300);
        EXPECT_TRUE(endsOnSigterm(p, "an old release's read", ms));
        EXPECT_EQ(p.exitCode(), 0) << p.output().toStdString();
        EXPECT_TRUE(settingsFiles(d) == settings);
    }
}

} // namespace
