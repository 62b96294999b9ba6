// The README's first command on a fresh account: scripts/start on empty folders shows the splash and
// the first-use window, both in the middle of the screen; OK there gives the main window, on the
// screen with its frame.
#include "tests/desktop/desktop.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using namespace pelmora::desktop;

QString escaped(const QString& s) { return QRegularExpression::escape(s); }

using DesktopFirstUse = DesktopTest;

TEST_F(DesktopFirstUse, TheStartScriptShowsTheFirstUseWindowAndOkGivesTheMainWindow)
{
    Program& p = d.startScript();
    // The first-use window names the login in its title.
    const Window first = d.waitForWindow(QStringLiteral("\\(") + escaped(Desktop::loginName()) + QStringLiteral("\\)$"), p.pid(), 60000);
    ASSERT_TRUE(first.valid()) << d.describeWindows().toStdString() << p.output().toStdString();
    EXPECT_TRUE(d.screen().contains(first.frame)) << first.title.toStdString();
    EXPECT_GT(first.extents.top(), 0) << "the window manager frames the window";
    d.save(d.waitForStill(first.frame), QStringLiteral("firstuse-01-first-use-window"));

    // The splash, still up behind it, stands in the middle of the screen as the window does.
    const QImage picture(binDir() + QStringLiteral("/Pelmora.jpg"));
    ASSERT_FALSE(picture.isNull());
    QRect splash;
    for (const Window& w : d.windows())
        if (w.pid == p.pid() && w.viewable && w.client.size() == picture.size())
            splash = w.client;
    for (const QRect& r : d.popups())
        if (!splash.isValid() && r.size() == picture.size())
            splash = r;
    ASSERT_TRUE(splash.isValid()) << d.describeWindows().toStdString();
    EXPECT_LE(std::abs(splash.center().x() - d.screen().center().x()), 1) << rectText(splash);
    EXPECT_LE(std::abs(splash.center().y() - d.screen().center().y()), 1) << rectText(splash);
    d.save(d.grab(d.screen()), QStringLiteral("firstuse-01-splash-and-first-use-window"));

    ASSERT_TRUE(d.activate(first));
    d.key(QStringLiteral("Return"));
    ASSERT_TRUE(d.waitForWindowGone(first.id)) << p.output().toStdString();

    // The main window: the program's title with the user's name and login.
    const Window main = d.waitForWindow(Desktop::mainWindowTitle(), p.pid(), 60000);
    ASSERT_TRUE(main.valid()) << d.describeWindows().toStdString() << p.output().toStdString();
    d.save(d.waitForStill(d.screen()), QStringLiteral("firstuse-02-main-window"));
    EXPECT_TRUE(QFileInfo::exists(d.dataHome() + QStringLiteral("/pelmora/shared/Pelmora.mdb")));

    // Alt+F4 ends the program.
    ASSERT_TRUE(d.activate(main));
    d.key(QStringLiteral("alt+F4"));
    EXPECT_TRUE(p.waitForExit(30000)) << p.output().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.output().toStdString();
}

} // namespace
