#pragma once
// Running another program and waiting for it. The program gets an argument vector, never a
// command line for a shell to split, so no text from outside can change what runs. Secrets reach
// the child as extra environment entries (or on its standard input), never as arguments that
// other users can read in the process list. While waiting, the Qt event loop keeps running, so
// the user interface stays alive and other handlers of the program may run before run() returns.
//
// Failures are reported, never passed off as an exit code: a program that cannot be started
// raises at once (0x80047D00, source "Win32", with the system's reason); a program still running
// when the caller's timeout ends is killed and raises 5 with "There is no response from the
// command line statement.  Process Terminated"; a program killed by a signal raises 0x80047D00.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace win32 {

struct ProcessOptions {
    QString program;              // a path, or a name looked up in PATH
    QStringList arguments;
    QString workingDirectory;     // empty: the caller's
    // Added to (or replacing entries of) the caller's environment; never logged.
    QMap<QString, QString> extraEnvironment;
    // Written to the child's standard input, which is then closed (it is closed at once when
    // empty, so a child that asks for input gets end-of-file instead of hanging).
    QByteArray input;
    // How long to wait, in milliseconds; nothing means no limit (long jobs such as dumps).
    std::optional<int> timeoutMs;
    // Keep what the child writes; otherwise it goes to this program's own output.
    bool captureOutput = true;
    // A program killed by a signal raises (above); when false it ends the wait normally, with
    // exit code -1.
    bool raiseOnCrash = true;
};

struct ProcessResult {
    int exitCode = 0;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs the program and waits for its end. See above for what raises.
ProcessResult runProcess(const ProcessOptions& options);

// The text raised when the timeout ends a program.
QString processTimeoutText();

// Starts the program on its own (it outlives this one) and does not wait; input and the timeout
// are not used. False when it could not be started.
bool startDetached(const ProcessOptions& options);

// The arguments of a command line, split by the rules of the Windows C runtime (quotes and
// backslashes); no shell ever sees the text.
QStringList splitCommandLine(const QString& commandLine);

} // namespace win32
