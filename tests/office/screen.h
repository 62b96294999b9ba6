#pragma once
// The main program of an office on a private X desktop (the desktop bench's Xvfb and openbox),
// started as one of the office's logins: up to its main window, every other window it shows on the
// way (a message box) read and answered with Return, as a user at the desk would.
#include "tests/desktop/desktop.h"
#include "tests/office/office.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace pelmora::office {

// A message box the program showed: its title, its text (copied with Ctrl+C, as QMessageBox
// offers) and the picture saved of it.
struct Shown {
    QString title;
    QString text;
    QString picture;
};

struct Session {
    std::unique_ptr<Process> process;
    desktop::Window main;     // valid when the main window came
    QList<Shown> messages;    // every other window, in order
    bool ended = false;       // the program ended before its main window
    QString describe() const; // for failure messages
};

// Starts argv (default: the built Pelmora) as the login with DISPLAY of the desktop and waits up
// to timeoutMs for its main window, answering each other window with Return. picturePrefix names
// the pictures of the windows seen (build/bin/screens/desktop/<prefix>-<n>.png).
Session startOnDesktop(Office& office, desktop::Desktop& d, const Login& login, const QString& picturePrefix,
                       int timeoutMs, QStringList argv = {});

// The same for a program started already (Office::start with the desktop's display).
Session driveOnDesktop(desktop::Desktop& d, std::unique_ptr<Process> process, const Login& login,
                       const QString& picturePrefix, int timeoutMs);

// True for a splash window (_NET_WM_WINDOW_TYPE_SPLASH): it goes by itself, nobody answers it.
bool isSplash(const QString& display, uint32_t window);

// The text of the desktop's clipboard (UTF-8), empty when nobody holds it.
QString clipboardText(const QString& display, int timeoutMs = 2000);

} // namespace pelmora::office
