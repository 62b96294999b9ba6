#pragma once
// One running main program per user and installation. The first instance listens on a local
// socket whose name is a digest of the machine settings path, in $XDG_RUNTIME_DIR/pelmora/, else
// in a 0700 folder pelmora-<uid> under the temporary folder that the user owns. A later instance
// connects, sends the line "activate" (reply "ok", 2 s limits each way) and ends; the first one
// then brings its window forward. When neither folder can be used, detection is off (one log
// line) and every instance runs.
//
// The first instance holds an exclusive lock (flock) on a file beside the socket for its whole
// life; the system drops it when the process ends, however it ends. So whoever gets the lock is
// the only live instance, and a socket left by a crashed one is replaced; whoever does not get it
// asks the live one to come forward, and when that one does not answer (busy, or stopped), it
// says so and ends: the live instance's socket is never touched.
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

namespace win32 {

// The folder for the sockets of this user; empty when no safe one can be had (made 0700 when new).
QString instanceSocketFolder();
// The socket's full path for an installation, or empty when detection is off.
QString instanceSocketPath(const QString& settingsPath);

class SingleInstance {
public:
    enum class Outcome {
        Listening,  // this is the first instance; requests reach onActivate
        Activated,  // an earlier instance answered "ok"; this one should end
        Off,        // no socket folder, or listening failed: this instance runs alone
        Busy,       // an earlier instance lives but did not answer; this one should end
    };
    static constexpr int kTimeoutMs = 2000;
    static constexpr int kMaxLine = 64;

    // SettingsPath names the installation.
    explicit SingleInstance(const QString& settingsPath);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    const QString& socketPath() const { return m_path; }
    // Asks an earlier instance to come forward, else starts listening. Requests are served by
    // the event loop of the calling thread.
    Outcome start();
    // Called on every "activate" request.
    void setOnActivate(std::function<void()> handler) { m_onActivate = std::move(handler); }

    // Sends one request line to the socket and returns the reply line (empty on no answer).
    static QString request(const QString& socketPath, const QByteArray& line, int timeoutMs = kTimeoutMs);

private:
    QString m_path;
    std::unique_ptr<QLocalServer> m_server;
    int m_lifeLock = -1; // held while this is the first instance
    std::function<void()> m_onActivate;
};

} // namespace win32
