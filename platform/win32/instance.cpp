#include "platform/win32/instance.h"

#include "platform/win32/applog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {
namespace {

const QString kSource = QStringLiteral("Pelmora");

// True when Dir is a real folder (no link) of this user that nobody else may enter; a new one
// is made with mode 0700.
bool privateFolder(const QString& dir)
{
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
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::errorOccurred, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, onActivate] {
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
    const QString dir = QDir::tempPath() + QStringLiteral("/pelmora-") + QString::number(::getuid());
    return privateFolder(dir) ? dir : QString();
}

QString instanceSocketPath(const QString& settingsPath)
{
    const QString folder = instanceSocketFolder();
    if (folder.isEmpty())
        return {};
    const QByteArray digest = QCryptographicHash::hash(QFileInfo(settingsPath).absoluteFilePath().toUtf8(),
                                                       QCryptographicHash::Sha256).toHex().left(24);
    return folder + QStringLiteral("/instance-") + QString::fromLatin1(digest);
}

SingleInstance::SingleInstance(const QString& settingsPath) : m_path(instanceSocketPath(settingsPath)) {}

SingleInstance::~SingleInstance() = default;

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
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(3 * kTimeoutMs)) {
        writeAppLog(LogLevel::Information, kSource,
                    QStringLiteral("Cannot lock %1.lock; a second instance is not detected").arg(m_path));
        return Outcome::Off;
    }
    if (request(m_path, "activate") == QLatin1String("ok"))
        return Outcome::Activated;
    // Nobody answered: whatever lies there was left by a crash (or hangs), so it is replaced.
    QLocalServer::removeServer(m_path);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        writeAppLog(LogLevel::Information, kSource,
                    QStringLiteral("Cannot listen on %1 (%2); a second instance is not detected")
                        .arg(m_path, m_server->errorString()));
        m_server.reset();
        return Outcome::Off;
    }
    QLocalServer* server = m_server.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [this, server] {
        while (QLocalSocket* socket = server->nextPendingConnection())
            serve(socket, [this] {
                if (m_onActivate)
                    m_onActivate();
            });
    });
    return Outcome::Listening;
}

} // namespace win32
