// The program starts in the folder it was started from, whether through scripts/start or the
// installed launcher, so its file dialogs open where the user was.
#include "tests/desktop/desktop.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using namespace pelmora::desktop;

std::string canonical(const QString& path) { return QFileInfo(path).canonicalFilePath().toStdString(); }

using DesktopStartFolder = DesktopTest;

TEST_F(DesktopStartFolder, TheStartScriptAndTheInstalledLauncherKeepTheUsersFolder)
{
    const QString documents = d.home() + QStringLiteral("/Documents");
    ASSERT_TRUE(QDir().mkpath(documents));

    Program* p = nullptr;
    Window w;
    ASSERT_TRUE(startMain(p, w, {}, documents));
    EXPECT_EQ(canonical(p->workingFolder()), canonical(documents)) << "scripts/start";
    ASSERT_TRUE(d.quit(*p, w));

    QString failure;
    if (Desktop::installedPrefix(&failure).isEmpty())
        FAIL() << failure.toStdString();
    Program& installed = d.startInstalled(QStringLiteral("pelmora"), {}, documents);
    w = d.waitForWindow(Desktop::mainWindowTitle(), installed.pid(), 60000);
    ASSERT_TRUE(w.valid()) << d.describeWindows().toStdString() << installed.output().toStdString();
    EXPECT_EQ(canonical(installed.workingFolder()), canonical(documents)) << "the installed launcher";
    Desktop::save(d.waitForStill(d.screen()), QStringLiteral("startfolder-installed-main-window"));
    ASSERT_TRUE(d.quit(installed, w));
}

} // namespace
