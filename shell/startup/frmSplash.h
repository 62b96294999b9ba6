#pragma once
// The splash window: the picture Pelmora.jpg from the program's folder, shown frameless and
// modeless while the program starts. Without a readable picture nothing is shown. The window's
// inner area is exactly the picture's size in pixels and its position stays where it was.
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace PelmoraShell {

// The picture's file name beside the program.
inline const QString kSplashPicture = QStringLiteral("Pelmora.jpg");

class frmSplash final : public QWidget {
public:
    frmSplash();

    QLabel* imgSplash;

    // The program's default window (made on first use) and its unloading.
    static frmSplash& Default();
    static void UnloadDefault();

    // Loads the picture and, when it could be read, sizes and shows the window; otherwise returns
    // at once and shows nothing.
    void Execute();

    // Where the picture is read: Pelmora.jpg in the program's folder unless a test set a file.
    static QString PictureFile();
    static void setPictureFile(const QString& file); // empty: the program's folder again

protected:
    // Form_Resize: the picture fills the inner area.
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace PelmoraShell
