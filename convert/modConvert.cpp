/*
 * Serves the converter and its readers with texts from the root's string table, coded errors, map
 * keys and the two log files. The application log is best effort: it is opened and closed for each
 * entry, and a failure loses the entry. An ItemLog holds one open file for a whole run and raises
 * when it cannot write. Both default paths come from StateFolder, but here only WriteAppLog
 * creates that folder, so an item log at its default path relies on the folder having been made
 * before.
 */
#include "convert/modConvert.h"

#include "data/Root.h"
#include "data/modPelmoraData.h"
#include "platform/com/comerror.h"
#include "platform/win32/safefile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace PelmoraConvert {

namespace {

constexpr int32_t kErrFileAccess = 75;
constexpr int32_t kErrPathNotFound = 76;

} // namespace

QString GetString(const std::shared_ptr<PelmoraData::Root>& root, int32_t ID)
{
    if (!root)
        return QString();
    // A failed look-up ends as "" so that RaiseAppError, which calls this while it builds an
    // error, raises the error it was asked for and not that of the look-up.
    try {
        TravinLib::IResourcesPtr res = root->Resources(0);
        return res ? res->GetString(ID) : QString();
    } catch (const com::ComError&) {
        return QString();
    }
}

QString ItemTypeText(const std::shared_ptr<PelmoraData::Root>& root, int32_t ItemType)
{
    // Without the range check a wrong kind would fetch an unrelated string: kind 20 would give id
    // 3040, the text of ctxReasonNotSpecified.
    if (ItemType < eitProperty || ItemType > eitAccount)
        return QString();
    return GetString(root, KindTextId(ItemType));
}

void RaiseAppError(const std::shared_ptr<PelmoraData::Root>& root, int32_t Number, const QString& Source,
                   const QString& Description)
{
    const QString text = Description.isEmpty() ? GetString(root, Number) : Description;
    throw com::ComError(com::appErrorNumber(Number), Source.isEmpty() ? kAppTitle : Source, text);
}

QString IdKey(const QString& Prefix, int32_t ID)
{
    return Prefix + QString::number(ID);
}

QString FieldText(const ado::Field& Field)
{
    return PelmoraData::FieldText(Field);
}

QString HexNumber(int32_t Number)
{
    // The cast keeps the bit pattern of a negative number: -1 gives "FFFFFFFF", not "-1". There is
    // no padding, so 0 gives "0".
    return QString::number(static_cast<uint32_t>(Number), 16).toUpper();
}

QString StateFolder(bool Create)
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME counts as unset; otherwise the place of the logs would change with
    // the current directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    const QString folder = base + QStringLiteral("/pelmora");
    if (Create) {
        // The logs name people and databases: the folder is the user's alone, as the others are.
        QDir().mkpath(folder);
        // Set on each call with Create, so a folder that already existed with wider permissions is
        // narrowed too.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder;
}

QString AppLogPath()
{
    return StateFolder(false) + QStringLiteral("/convert.log");
}

QString DefaultItemLogPath()
{
    return StateFolder(false) + QStringLiteral("/Convert.LOG");
}

void WriteAppLog(const QString& Text)
{
    StateFolder(true);
    QFile file(AppLogPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, QFile::ReadOwner | QFile::WriteOwner))
        return;
    // The permissions passed to open apply to a newly created file; this call narrows one that was
    // there before.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QString line =
        QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + Text + QLatin1Char('\n');
    file.write(line.toUtf8());
}

ItemLog::ItemLog(const QString& Path)
{
    // The item log may lie in the shared folder, where another user can put a link or a FIFO
    // under its name: it is never written through a link, and only a regular file is opened.
    int fd = -1;
    try {
        fd = win32::openRegularForWriting(Path, true);
    } catch (const com::ComError& e) {
        const bool folderMissing = !QFileInfo(QFileInfo(Path).absolutePath()).isDir();
        throw com::ComError(folderMissing ? kErrPathNotFound : kErrFileAccess, kAppTitle,
                            (folderMissing ? QStringLiteral("Path not found: ") + Path
                                           : QStringLiteral("Path/File access error: ") + e.description()));
    }
    // With AutoCloseHandle a successful open hands the descriptor to m_file, which closes it
    // later. After a failed open it must be closed here, or it would leak.
    if (!m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw com::ComError(kErrFileAccess, kAppTitle, QStringLiteral("Path/File access error: ") + Path);
    }
    m_path = Path;
}

QString ItemLog::Escaped(const QString& Value)
{
    QString out;
    out.reserve(Value.size());
    // The backslash is escaped as well, which keeps the result unambiguous: a real TAB becomes \t,
    // while a backslash followed by the letter t becomes \\t.
    for (const QChar c : Value) {
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    return out;
}

ItemLog::~ItemLog()
{
    Close();
}

void ItemLog::LogLostItem(const std::shared_ptr<PelmoraData::Root>& root, int32_t KindID, int32_t ReasonID,
                          int32_t ActionID, const QString& ItemName, const QString& Extra)
{
    const QChar tab(u'\t');
    // Each line is one item of five fields, whatever the texts hold.
    const QString line = Escaped(GetString(root, KindID)) + tab + Escaped(GetString(root, ReasonID)) + tab +
                         Escaped(GetString(root, ActionID)) + tab + Escaped(ItemName) + tab + Escaped(Extra) +
                         QStringLiteral("\r\n");
    const QByteArray bytes = line.toUtf8();
    // The comparison counts UTF-8 bytes, not characters: a name with an umlaut is longer in the
    // file than in the QString.
    if (m_file.write(bytes) != bytes.size())
        throw com::ComError(kErrFileAccess, kAppTitle, QStringLiteral("Path/File access error: ") + m_path);
}

void ItemLog::Close()
{
    if (m_file.isOpen())
        m_file.close();
}

} // namespace PelmoraConvert
