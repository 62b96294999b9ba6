/*
 * Shows a frameless picture window during start-up and takes it away again. One shared instance is
 * made and loaded on first request; Execute reads the picture anew on each call and fits the
 * window to it. Unloading empties the shared slot, so a later request builds a new window.
 */
#include "shell/startup/frmSplash.h"

#include "forms/formlist.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

namespace PelmoraShell {

namespace {

QString& pictureOverride()
{
    static QString file;
    return file;
}

// The QPointer turns null if the window is destroyed elsewhere, so Default then makes a new one
// instead of dereferencing a dead pointer.
QPointer<frmSplash>& defaultSlot()
{
    static QPointer<frmSplash> window;
    return window;
}

} // namespace

frmSplash::frmSplash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    imgSplash = new QLabel(this);
    imgSplash->setObjectName(QStringLiteral("imgSplash"));
    imgSplash->setScaledContents(true);
}

frmSplash& frmSplash::Default()
{
    if (!defaultSlot()) {
        defaultSlot() = new frmSplash();
        forms::Load(defaultSlot());
    }
    return *defaultSlot();
}

void frmSplash::UnloadDefault()
{
    QPointer<frmSplash> window = defaultSlot();
    // Emptied before the unload, so a Default call made while this window closes cannot return it.
    defaultSlot().clear();
    if (!window)
        return;
    forms::Unload(window);
    window->hide();
    window->deleteLater();
}

QString frmSplash::PictureFile()
{
    if (!pictureOverride().isEmpty())
        return pictureOverride();
    return QDir(QCoreApplication::applicationDirPath()).filePath(kSplashPicture);
}

void frmSplash::setPictureFile(const QString& file)
{
    pictureOverride() = file;
}

void frmSplash::Execute()
{
    QPixmap picture;
    if (!picture.load(PictureFile()))
        return; // no splash, and no message
    // The inner area takes the picture's size. A window placed by its caller keeps its place;
    // otherwise it stands in the middle of the screen, as the start-up dialogs do.
    const QPoint place = pos();
    const bool placed = testAttribute(Qt::WA_Moved);
    resize(picture.size());
    if (placed) {
        move(place);
    } else if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        // A 400 pixel wide picture in an area starting at 0 and 1920 wide gets x = 760. This move
        // also sets WA_Moved, so a second Execute keeps the place.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    imgSplash->setPixmap(picture);
    imgSplash->setGeometry(rect());
    show();
}

void frmSplash::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    imgSplash->setGeometry(rect());
}

} // namespace PelmoraShell
