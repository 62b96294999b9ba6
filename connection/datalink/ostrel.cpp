#include "connection/datalink/ostrel.h"

#include "connection/datalink/datalinkfile.h"
#include "platform/com/comerror.h"
#include "platform/registry/settingsstore.h"
#include "platform/win32/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringConverter>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcOstrel, "pelmora.ostrel")

namespace Ostrel {

namespace {

const char kSection[] = "[oledb]";
const char kComment[] = "; Everything after this line is an OLE DB initstring";
// A data-link file is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxFileBytes = 1 << 20;

QString fromWide(const char16_t* s)
{
    return QString::fromUtf16(s);
}

bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// UTF-16 with every surrogate in a pair. A lone one is damage: no tool writes it, and text
// holding it cannot be checked or cleaned reliably further on.
bool isWellFormed(const QString& text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

// Opens path for reading only when it is a regular file. The shared folder's link is another
// user's input: a link is not followed (it could name any file this user may read), and the open
// does not block, so a named pipe or a device is refused instead of waiting for a writer.
int32_t openRegularFile(const QString& path, QFile& file)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? OSTREL_STG_E_FILENOTFOUND : OSTREL_STG_E_ACCESSDENIED;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return OSTREL_STG_E_ACCESSDENIED;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return OSTREL_STG_E_ACCESSDENIED;
    }
    return OSTREL_S_OK;
}

} // namespace

QByteArray encodeDataLink(const QString& initString)
{
    const QString text = QLatin1String(kSection) + QLatin1String("\r\n") + QLatin1String(kComment) +
                         QLatin1String("\r\n") + initString + QLatin1String("\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    bytes.reserve(2 + text.size() * 2);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        bytes.append(static_cast<char>(u & 0xFF));
        bytes.append(static_cast<char>(u >> 8));
    }
    return bytes;
}

bool decodeDataLink(const QByteArray& bytes, QString* initString)
{
    QString text;
    if (bytes.startsWith("\xFF\xFE"))
        text = QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    else if (bytes.startsWith("\xFE\xFF"))
        text = QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    else if (bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(bytes.mid(3));
    else if (bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes[0] != 0 && bytes[1] == 0)
        text = QStringDecoder(QStringDecoder::Utf16LE)(bytes); // UTF-16 that lost its mark
    else if (isUtf8(bytes))
        text = QString::fromUtf8(bytes);
    else
        text = QString::fromLatin1(bytes); // the single-byte code page of an older tool
    if (!isWellFormed(text))
        return false;

    const QStringList lines = text.split(QLatin1Char('\n'));
    int i = 0;
    for (; i < lines.size(); ++i)
        if (lines[i].trimmed().compare(QLatin1String(kSection), Qt::CaseInsensitive) == 0)
            break;
    if (i == lines.size())
        return false;
    QString found;
    for (++i; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')))
            break; // another section: this file holds no string
        found = trimmed;
        break;
    }
    *initString = found;
    return true;
}

ServerSources defaultServerSources()
{
    ServerSources s;
    const QString machine = registry::SettingsStore::machine().text(QStringLiteral("SOFTWARE\\Travin Software\\Pelmora"),
                                                                     QStringLiteral("Servers"));
    if (!machine.isEmpty())
        s.machineServers << machine;
    // The server libpq's own environment names for this user (a host list as libpq reads it;
    // PGHOSTADDR when PGHOST is not set).
    s.environmentHost = qEnvironmentVariable("PGHOST");
    if (s.environmentHost.isEmpty())
        s.environmentHost = qEnvironmentVariable("PGHOSTADDR");
    s.environmentPort = qEnvironmentVariable("PGPORT");
    // libpq's order: the user's service file, then the system-wide one.
    const QByteArray userFile = qgetenv("PGSERVICEFILE");
    if (!userFile.isEmpty())
        s.serviceFiles << QString::fromLocal8Bit(userFile);
    else
        s.serviceFiles << QDir::homePath() + QLatin1String("/.pg_service.conf");
    const QByteArray sysConf = qgetenv("PGSYSCONFDIR");
    s.serviceFiles << (sysConf.isEmpty() ? QStringLiteral("/etc/postgresql-common")
                                          : QString::fromLocal8Bit(sysConf)) +
                          QLatin1String("/pg_service.conf");
    s.socketFolders << QStringLiteral("/var/run/postgresql") << QStringLiteral("/tmp");
    return s;
}

namespace {

QString serverName(const QString& host, const QString& port)
{
    QString h = host.trimmed();
    const QString p = port.trimmed();
    if (h.isEmpty())
        return QString();
    if (p.isEmpty() || p == QLatin1String("5432"))
        return h;
    if (h.contains(QLatin1Char(':')) && !h.startsWith(QLatin1Char('[')) && !h.startsWith(QLatin1Char('/')))
        h = QLatin1Char('[') + h + QLatin1Char(']'); // an IPv6 address
    return h + QLatin1Char(':') + p;
}

// A libpq host list gives one server per host, paired with the port list as libpq pairs them.
QStringList hostServers(const QString& host, const QString& port)
{
    QStringList result;
    if (host.trimmed().isEmpty())
        return result;
    const QStringList hosts = host.split(QLatin1Char(','));
    const QStringList ports = port.split(QLatin1Char(','));
    for (int i = 0; i < hosts.size(); ++i) {
        const QString p = ports.size() == hosts.size() ? ports[i] : ports.value(0);
        const QString name = serverName(hosts[i], p);
        if (!name.isEmpty())
            result << name;
    }
    return result;
}

// The "host" and "port" of every service of a libpq service file.
QStringList serviceFileServers(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList result;
    QString host, port;
    bool inService = false;
    auto flush = [&] {
        if (inService)
            result << hostServers(host, port);
        host.clear();
        port.clear();
    };
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            flush();
            inService = true;
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("host") || key == QLatin1String("hostaddr")) {
            if (key == QLatin1String("host") || host.isEmpty())
                host = value;
        } else if (key == QLatin1String("port")) {
            port = value;
        }
    }
    flush();
    return result;
}

QStringList localSockets(const QString& folder)
{
    QStringList result;
    const QStringList entries =
        QDir(folder).entryList({QStringLiteral(".s.PGSQL.*")}, QDir::System | QDir::Hidden | QDir::Files, QDir::Name);
    for (const QString& e : entries) {
        const QString port = e.mid(9);
        bool ok = false;
        port.toUShort(&ok);
        if (ok)
            result << serverName(folder, port);
    }
    return result;
}

} // namespace

QStringList listServers(const ServerSources& sources)
{
    QStringList names;
    auto add = [&names](const QString& n) {
        const QString t = n.trimmed();
        if (!t.isEmpty() && !names.contains(t, Qt::CaseInsensitive))
            names << t;
    };
    for (const QString& entry : sources.machineServers)
        for (const QString& n : entry.split(QLatin1Char(';')))
            add(n);
    for (const QString& n : hostServers(sources.environmentHost, sources.environmentPort))
        add(n);
    for (const QString& file : sources.serviceFiles)
        for (const QString& n : serviceFileServers(file))
            add(n);
    QStringList seenFolders;
    for (const QString& folder : sources.socketFolders) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || seenFolders.contains(canonical))
            continue;
        seenFolders << canonical;
        for (const QString& n : localSockets(folder))
            add(n);
    }
    return names;
}

} // namespace Ostrel

using namespace Ostrel;

extern "C" int32_t WriteStringToStorage(const char16_t* FileName, const char16_t* InitString, uint32_t Disposition)
{
    try {
        if (!FileName || !InitString)
            return OSTREL_E_POINTER;
        const QString path = fromWide(FileName);
        const QString initString = fromWide(InitString);
        // The string is one line of the file: a line break would cut it on the way back.
        if (path.isEmpty() || initString.contains(QLatin1Char('\r')) || initString.contains(QLatin1Char('\n')))
            return OSTREL_E_INVALIDARG;
        // A dangling link is a name that is taken, not a missing file.
        const win32::FileKind kind = win32::fileKind(path);
        const bool exists = kind != win32::FileKind::Missing;
        switch (Disposition) {
        case OSTREL_CREATE_NEW:
            if (exists)
                return OSTREL_STG_E_FILEALREADYEXISTS;
            break;
        case OSTREL_OPEN_EXISTING:
        case OSTREL_TRUNCATE_EXISTING:
            if (!exists)
                return OSTREL_STG_E_FILENOTFOUND;
            break;
        case OSTREL_CREATE_ALWAYS:
        case OSTREL_OPEN_ALWAYS:
            break;
        default:
            return OSTREL_E_INVALIDARG;
        }
        // Another user may have put a link, a FIFO or a folder under the name: it is left as it
        // is, never written through.
        if (exists && kind != win32::FileKind::Regular) {
            qCWarning(lcOstrel).noquote() << QStringLiteral("cannot write data-link file %1: it is %2, and is left as it is")
                                                 .arg(path, win32::fileKindText(kind));
            return OSTREL_STG_E_ACCESSDENIED;
        }
        const QByteArray bytes = encodeDataLink(initString);
        const QString folder = win32::folderOfPath(path);
        try {
            // A share may let us replace the file but not make one beside it: then it is
            // rewritten in place, still never through a link.
            if (kind == win32::FileKind::Regular && ::access(QFile::encodeName(folder).constData(), W_OK) != 0) {
                const int fd = win32::openRegularForWriting(path, true);
                QFile file;
                if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
                    ::close(fd);
                    qCWarning(lcOstrel) << "cannot write data-link file" << path << file.errorString();
                    return OSTREL_STG_E_ACCESSDENIED;
                }
                if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(fd) != 0) {
                    qCWarning(lcOstrel) << "cannot write data-link file" << path << file.errorString();
                    return OSTREL_STG_E_WRITEFAULT;
                }
            } else {
                win32::writeFileReplacing(path, bytes);
            }
        } catch (const com::ComError& e) {
            qCWarning(lcOstrel).noquote() << "cannot write data-link file" << e.description();
            return QFileInfo(folder).isDir() ? OSTREL_STG_E_ACCESSDENIED : OSTREL_STG_E_FILENOTFOUND;
        }
        return OSTREL_S_OK;
    } catch (...) {
        return OSTREL_E_UNEXPECTED;
    }
}

extern "C" int32_t LoadStringFromStorage(const char16_t* FileName, char16_t* Buffer, int32_t BufferChars)
{
    try {
        if (!FileName || !Buffer)
            return OSTREL_E_POINTER;
        if (BufferChars < 1)
            return OSTREL_E_INVALIDARG;
        const QString path = fromWide(FileName);
        QFile file;
        if (const int32_t hr = openRegularFile(path, file); hr != OSTREL_S_OK) {
            if (hr != OSTREL_STG_E_FILENOTFOUND)
                qCWarning(lcOstrel) << "cannot read data-link file (not a readable regular file):" << path;
            return hr;
        }
        if (file.size() > kMaxFileBytes) {
            qCWarning(lcOstrel) << "not a data-link file (too large):" << path;
            return OSTREL_E_FAIL;
        }
        const QByteArray bytes = file.read(kMaxFileBytes + 1);
        if (file.error() != QFileDevice::NoError)
            return OSTREL_STG_E_READFAULT;
        QString initString;
        if (!decodeDataLink(bytes, &initString)) {
            qCWarning(lcOstrel) << "not a data-link file (no [oledb] line, or damaged text):" << path;
            return OSTREL_E_FAIL;
        }
        const qsizetype n = std::min<qsizetype>(initString.size(), BufferChars);
        std::memcpy(Buffer, initString.utf16(), size_t(n) * sizeof(char16_t));
        std::fill(Buffer + n, Buffer + BufferChars, u'\0');
        Buffer[BufferChars - 1] = u'\0';
        return OSTREL_S_OK;
    } catch (...) {
        return OSTREL_E_UNEXPECTED;
    }
}

extern "C" int32_t GetServers(const OstrelServers* Servers)
{
    if (!Servers || !Servers->Add)
        return OSTREL_E_POINTER;
    try {
        for (const QString& name : listServers(defaultServerSources()))
            Servers->Add(Servers->context, reinterpret_cast<const char16_t*>(name.utf16()));
        return OSTREL_S_OK;
    } catch (...) {
        return OSTREL_E_FAIL;
    }
}
