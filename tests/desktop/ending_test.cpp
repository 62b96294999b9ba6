// How the main program ends and stays one: a logout's SIGTERM takes its normal way out (the
// window's place saved), and a second start beside a first one that does not answer says so in a
// box and ends, leaving the first one alone.
#include "tests/desktop/desktop.h"

#include "platform/registry/settingsstore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace {

using namespace pelmora::desktop;

using DesktopEnding = DesktopTest;

TEST_F(DesktopEnding, ALogoutsSigtermSavesTheWindowsPlace)
{
    Program* p = nullptr;
    Window w;
    ASSERT_TRUE(startMain(p, w));
    // Moved by its title bar, as a user moves it.
    const QPoint grip(w.frame.center().x(), w.frame.top() + w.extents.top() / 2);
    const QPoint by(90, 70);
    // The manager may still be busy with the new window and miss the first press: try again.
    bool movedAway = false;
    for (int attempt = 0; attempt < 3 && !movedAway; ++attempt) {
        d.moveTo(grip);
        d.press();
        for (int step = 1; step <= 10; ++step)
            d.moveTo(grip + by * step / 10);
        d.release();
        movedAway = Desktop::waitUntil([&] { return d.refresh(w).frame.topLeft() != w.frame.topLeft(); }, 10000);
    }
    // Under a heavy load the manager can drop a quick drag altogether; then it moves the window itself.
    if (!movedAway) {
        d.moveWindowBy(w, by);
        movedAway = Desktop::waitUntil([&] { return d.refresh(w).frame.topLeft() != w.frame.topLeft(); });
    }
    ASSERT_TRUE(movedAway);
    const Window moved = d.waitForSettled(d.refresh(w));
    Desktop::save(d.waitForStill(d.screen()), QStringLiteral("ending-sigterm-moved"));

    p->stop(); // SIGTERM, as a logout sends it
    EXPECT_EQ(p->exitCode(), 0) << p->output().toStdString();

    Program* again = nullptr;
    Window back;
    ASSERT_TRUE(startMain(again, back));
    Desktop::save(d.waitForStill(d.screen()), QStringLiteral("ending-sigterm-again"));
    EXPECT_EQ(back.frame.topLeft(), moved.frame.topLeft())
        << rectText(back.frame) << " against " << rectText(moved.frame);
    ASSERT_TRUE(d.quit(*again, back));
}

TEST_F(DesktopEnding, ASecondStartBesideAStoppedFirstSaysSoAndEnds)
{
    Program* first = nullptr;
    Window w;
    ASSERT_TRUE(startMain(first, w));
    ASSERT_EQ(::kill(pid_t(w.pid), SIGSTOP), 0);

    // It says so in a box of its own, which OK closes; in the installation's language.
    const auto startBeside = [&](const QString& picture) {
        Program& second = d.startScript();
        const Window box = d.waitForNewWindow(second.pid(), {}, 60000);
        if (box.valid()) {
            Desktop::save(d.waitForStill(d.refresh(box).frame), picture);
            d.activate(box);
            d.key(QStringLiteral("Return"));
        }
        return std::make_pair(&second, box);
    };
    const auto [secondPtr, box] = startBeside(QStringLiteral("ending-stopped-first-box"));
    Program& second = *secondPtr;
    const bool ended = second.waitForExit(60000);
    std::vector<std::pair<Program*, Window>> translated;
    for (const int lcid : {1031, 1030}) {
        registry::SettingsStore(d.configHome() + QStringLiteral("/pelmora/machine.ini"))
            .setNumber(QStringLiteral("SOFTWARE\\Travin Software\\Pelmora"), QStringLiteral("LCID"), lcid);
        translated.push_back(startBeside(QStringLiteral("ending-stopped-first-box-%1").arg(lcid)));
        translated.back().first->waitForExit(60000);
    }
    const size_t mains = [&] {
        size_t n = 0;
        for (const Window& x : d.windows())
            if (x.title.contains(QStringLiteral(" - ")) && x.pid != w.pid && x.pid != 0)
                ++n;
        return n;
    }();
    ::kill(pid_t(w.pid), SIGCONT);
    ASSERT_TRUE(box.valid()) << "no box of the second start\n" << d.describeWindows().toStdString();
    EXPECT_FALSE(box.title.contains(QStringLiteral(" - "))) << box.title.toStdString();
    ASSERT_TRUE(ended) << second.output().toStdString();
    EXPECT_TRUE(second.output().contains(QStringLiteral("does not answer"))) << second.output().toStdString();
    EXPECT_EQ(mains, 0u) << d.describeWindows().toStdString();
    for (const auto& [program, translatedBox] : translated) {
        EXPECT_TRUE(translatedBox.valid()) << program->output().toStdString();
        EXPECT_EQ(program->exitCode(), 0) << program->output().toStdString();
    }

    // The first goes on, reachable as before.
    Desktop::save(d.waitForStill(d.screen()), QStringLiteral("ending-stopped-first"));
    ASSERT_TRUE(d.quit(*first, d.refresh(w)));
}

} // namespace
