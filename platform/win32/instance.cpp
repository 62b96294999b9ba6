/*
 * Lets one process per settings path hold a lock file with a socket beside it, and turns a later
 * start into a message to the holder. start() tries the lock first: the holder listens, while
 * another process calls request() until it gets "ok", the time is up or the lock comes free.
 * Accepted connections go to serve(), which checks the line and calls the handler. The object owns
 * both lock and server, so it must live as long as the instance is to be found.
 */
#include "platform/win32/instance.h"

#include "platform/win32/applog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {
namespace {

const QString kSource = QStringLiteral("Pelmora");

// True when Dir is a real folder (no link) of this user that nobody else may enter; a new one
// is made with mode 0700.
bool privateFolder(const QString& dir)
{
    // lstat looks at the name itself, so a link fails the S_ISDIR test below even when it points
    // to a good folder. A new folder is read back and passes through the same tests. The mask 077
    // covers the group and other bits: 0750 & 077 leaves 050, so that folder is refused.
    const QByteArray native = QFile::encodeName(dir);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        if (::mkdir(native.constData(), 0700) != 0 || ::lstat(native.constData(), &st) != 0)
            return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

void serve(QLocalSocket* socket, const std::function<void()>& onActivate)
{
    // The timer is a child of the socket and goes with it. It is started once and not restarted by
    // data, so it limits the whole connection, not the gap between two reads.
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
    // Both signals may come for one connection; a second deleteLater does no harm.
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::errorOccurred, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, onActivate] {
        // A line may arrive in pieces, so a partial one waits for the next readyRead, unless more
        // than 64 bytes have come without a line end.
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > SingleInstance::kMaxLine)
                socket->abort(); // too long: dropped
            return;
        }
        const QByteArray line = socket->readLine(SingleInstance::kMaxLine + 1).trimmed();
        if (line != "activate") {
            socket->abort(); // unknown requests are dropped
            return;
        }
        if (onActivate)
            onActivate();
        // The reply follows the handler, so a slow handler delays the "ok" that the other instance
        // is waiting for.
        socket->write("ok\n");
        socket->flush();
        socket->disconnectFromServer();
    });
    timer->start(SingleInstance::kTimeoutMs);
}

} // namespace

QString instanceSocketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) {
        const QString dir = runtime + QStringLiteral("/pelmora");
        if (privateFolder(dir))
            return dir;
    }
    // The user id in the name keeps users who share the temporary folder apart.
    const QString dir = QDir::tempPath() + QStringLiteral("/pelmora-") + QString::number(::getuid());
    return privateFolder(dir) ? dir : QString();
}

QString instanceSocketPath(const QString& settingsPath)
{
    const QString folder = instanceSocketFolder();
    if (folder.isEmpty())
        return {};
    // The digest gives a name of fixed length, 24 hex digits, because a local socket's path has a
    // small size limit. Links are not resolved, so the same file reached through a link counts as
    // another installation.
    const QByteArray digest = QCryptographicHash::hash(QFileInfo(settingsPath).absoluteFilePath().toUtf8(),
                                                       QCryptographicHash::Sha256).toHex().left(24);
    return folder + QStringLiteral("/instance-") + QString::fromLatin1(digest);
}

SingleInstance::SingleInstance(const QString& settingsPath) : m_path(instanceSocketPath(settingsPath)) {}

SingleInstance::~SingleInstance()
{
    // The server must go before the lock. Closing it removes the socket file, and once the lock is
    // free a new instance may already have its own socket under that name.
    m_server.reset();
    if (m_lifeLock >= 0)
        ::close(m_lifeLock);
}

QString SingleInstance::request(const QString& socketPath, const QByteArray& line, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return {};
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return {};
    QByteArray reply;
    // Each wait gets the full timeoutMs, so the call as a whole can take longer. The loop also
    // ends on an overlong reply; without a complete line the result is empty.
    while (!socket.canReadLine() && socket.bytesAvailable() <= kMaxLine) {
        if (!socket.waitForReadyRead(timeoutMs))
            break;
    }
    if (socket.canReadLine())
        reply = socket.readLine(kMaxLine + 1).trimmed();
    return QString::fromUtf8(reply);
}

SingleInstance::Outcome SingleInstance::start()
{
    if (m_path.isEmpty()) {
        writeAppLog(LogLevel::Information, kSource,
                    QStringLiteral("No private folder for the instance socket; a second instance is not detected"));
        return Outcome::Off;
    }
    const QByteArray lockPath = QFile::encodeName(m_path + QStringLiteral(".lock"));
    // A flock belongs to the open file, which child processes would inherit; O_CLOEXEC keeps a
    // started program from holding the lock after this instance has ended.
    const int lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        writeAppLog(LogLevel::Information, kSource,
                    QStringLiteral("Cannot open %1.lock; a second instance is not detected").arg(m_path));
        return Outcome::Off;
    }
    // Without the lock, another instance lives: it is asked to come forward until the time is
    // up (it may be starting this moment, not listening yet), and the lock is tried again in case
    // it ended meanwhile.
    QElapsedTimer waited;
    waited.start();
    while (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another process holds the lock, and EINTR is simply tried again; other
        // errors say nothing about an instance, so detection is given up.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(lockFd);
            writeAppLog(LogLevel::Information, kSource,
                        QStringLiteral("Cannot lock %1.lock; a second instance is not detected").arg(m_path));
            return Outcome::Off;
        }
        // The limit is 4000 ms in all and 2000 ms per wait: after 100 ms, left is 3900 and is cut
        // to 2000; after 3500 ms it is 500. The lower bound 1 keeps the wait from becoming zero or
        // negative, since -1 would wait for ever.
        const int left = int(2 * kTimeoutMs - waited.elapsed());
        if (request(m_path, "activate", std::clamp(left, 1, kTimeoutMs)) == QLatin1String("ok")) {
            ::close(lockFd);
            return Outcome::Activated;
        }
        if (waited.elapsed() >= 2 * kTimeoutMs) {
            ::close(lockFd);
            writeAppLog(LogLevel::Error, kSource,
                        QStringLiteral("Pelmora is already running (%1) but does not answer; this start ends")
                            .arg(m_path));
            return Outcome::Busy;
        }
        // With no socket yet, request() fails at once, and without this pause the loop would spin.
        QThread::msleep(100);
    }
    // The lock file stays on disk. Removing it would let two processes lock different files under
    // the same name.
    m_lifeLock = lockFd;
    // The lock is ours, so no instance lives: a socket there was left by a crash.
    QLocalServer::removeServer(m_path);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        writeAppLog(LogLevel::Information, kSource,
                    QStringLiteral("Cannot listen on %1 (%2); a second instance is not detected")
                        .arg(m_path, m_server->errorString()));
        // The lock is given up too, and the field reset so that the destructor does not close the
        // descriptor again.
        m_server.reset();
        ::close(m_lifeLock);
        m_lifeLock = -1;
        return Outcome::Off;
    }
    QLocalServer* server = m_server.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [this, server] {
        while (QLocalSocket* socket = server->nextPendingConnection())
            serve(socket, [this] {
                // Read at the time of the request, so the handler may be set or changed after
                // start().
                if (m_onActivate)
                    m_onActivate();
            });
    });
    return Outcome::Listening;
}

} // namespace win32
