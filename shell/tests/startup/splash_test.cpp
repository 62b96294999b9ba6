// The splash window: nothing without a readable picture; with one, an inner area of the picture's
// size at the place its caller gave or else in the middle of the screen, and the picture the build
// puts beside the program.
#include "shell/startup/frmSplash.h"
#include "shell/tests/screenshot.h"
#include "shell/tests/shelltest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>

using namespace PelmoraShell;

namespace {

class Splash : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is built, so the fixture asks for it
    // ahead of each test's window.
    Splash() { shelltest::app(); }
    // The picture path is static to the class and would outlast the test, still pointing into a
    // temporary folder that is deleted with it.
    ~Splash() override { frmSplash::setPictureFile(QString()); }
    QTemporaryDir dir;
};

TEST_F(Splash, WithoutAPictureNothingIsShown)
{
    // Nothing has been written to the new folder yet, so this path names a missing file. Later the
    // same path holds bytes that are no image, which puts both failures through one window.
    frmSplash::setPictureFile(dir.filePath("Pelmora.jpg"));
    frmSplash w;
    w.Execute();
    EXPECT_FALSE(w.isVisible());

    QFile bad(dir.filePath("Pelmora.jpg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    w.Execute();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(Splash, TheInnerAreaIsThePicturesSizeAtAnUnchangedPlace)
{
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(dir.filePath("Pelmora.jpg"), "JPG"));
    frmSplash::setPictureFile(dir.filePath("Pelmora.jpg"));
    frmSplash w;
    // The place is set before Execute, which must change the size to the picture's without moving
    // the window.
    w.move(120, 80);
    w.Execute();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isModal());
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w.size(), QSize(300, 200));
    EXPECT_EQ(w.pos(), QPoint(120, 80));
    EXPECT_EQ(w.imgSplash->geometry(), QRect(0, 0, 300, 200));
}

TEST_F(Splash, AWindowNobodyPlacedStandsInTheMiddleOfTheScreen)
{
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(dir.filePath("Pelmora.jpg"), "JPG"));
    frmSplash::setPictureFile(dir.filePath("Pelmora.jpg"));
    frmSplash w;
    w.Execute();
    ASSERT_TRUE(w.isVisible());
    const QRect area = w.screen()->availableGeometry();
    // On an area of 800 by 600 at 0,0 the window stands at (800 - 300) / 2 = 250 and (600 - 200) /
    // 2 = 200. The area's own x and y are added because panels can shift where it begins.
    EXPECT_EQ(w.geometry(), QRect(area.x() + (area.width() - 300) / 2, area.y() + (area.height() - 200) / 2, 300, 200));
}

TEST_F(Splash, TheBuildsPictureBesideTheProgram)
{
    // No picture is set in this test: the expected file is the one named by kSplashPicture in the
    // executable's own folder.
    const QString file = QDir(QCoreApplication::applicationDirPath()).filePath(kSplashPicture);
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    frmSplash& w = frmSplash::Default();
    w.Execute();
    ASSERT_TRUE(w.isVisible());
    EXPECT_EQ(w.size(), QImage(file).size());
    shelltest::SaveScreen(w, QStringLiteral("frmSplash"));
    frmSplash::UnloadDefault();
    EXPECT_FALSE(w.isVisible());
}

} // namespace
