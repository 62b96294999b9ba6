#include "data/StgMSJET.h"

#include "common/clock.h"
#include "connection/database.h"
#include "data/Registry.h"
#include "data/Root.h"
#include "data/modPelmoraData.h"
#include "platform/ado/ado.h"
#include "platform/ado/legacy.h"
#include "platform/com/comerror.h"
#include "platform/com/oledate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

namespace PelmoraData {

namespace {

const QString kDataSource = QStringLiteral("Data Source");
const QString kJetPassword = QStringLiteral("Jet OLEDB:Database Password");
// VB's "File already exists" and "Path/File access error".
constexpr int32_t kFileExists = 58;
constexpr int32_t kFileAccess = 75;
// A failing move is tried this often, with a short pause that lets a passing lock go.
constexpr int kMoveAttempts = 100;
constexpr int kMovePauseMs = 10;

QString boolText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// A name beside `path` that no file has yet (for a file set aside or a copy being written).
QString unusedNameBeside(const QString& path, const QString& tag)
{
    for (;;) {
        const QString candidate = path + QLatin1Char('.') + tag +
                                  QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0');
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

bool hasFolder(const QString& name)
{
    return name.contains(u'/') || name.contains(u'\\');
}

// The same file, whether or not it exists yet.
bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

} // namespace

QString FolderOf(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? QString() : path.left(cut);
}

QString FileNameOf(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

bool IsWindowsPath(const QString& path)
{
    if (path.startsWith(QStringLiteral("\\\\")))
        return true;
    return path.size() >= 3 && path[0].isLetter() && path[0].unicode() < 0x80 && path[1] == u':' &&
           (path[2] == u'\\' || path[2] == u'/');
}

QString SharedFolderFile(const QString& dataSource, const QString& sharedFolder)
{
    if (!IsWindowsPath(dataSource) || sharedFolder.isEmpty())
        return QString();
    const QString name = FileNameOf(dataSource);
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return QString();
    const QString file = QDir(sharedFolder).filePath(name);
    return QFileInfo(file).isFile() ? file : QString();
}

StgMSJET::StgMSJET()
    : m_compactor([](const QString& source, const QString& dest, const QString& key) {
          return ado::compactDatabaseFile(source, dest, key, kBusyTimeoutMs);
      })
{
}

StgMSJET::~StgMSJET() = default;

void StgMSJET::setCompactor(Compactor compactor)
{
    m_compactor = std::move(compactor);
}

QString StgMSJET::databaseFile() const
{
    if (!m_database)
        com::raiseVb(com::vbeObjectNotSet, kLibraryTitle);
    const com::Variant v = m_database->Connection()->Property(kDataSource);
    return v.isNothingLike() ? QString() : com::CStr(v);
}

// The key the database was opened with; without one, the installation's database password,
// which every compaction gives its copy as well.
QString StgMSJET::databaseKey() const
{
    const com::Variant v = m_database->Connection()->Property(kJetPassword);
    if (!v.isNothingLike() && !com::CStr(v).isEmpty())
        return com::CStr(v);
    try {
        Registry settings;
        const com::Variant password = settings.Value(kSettingDatabasePassword);
        if (password.isString())
            return password.stringValue();
    } catch (const com::ComError&) {
        // No settings: a file without a key.
    }
    return QString();
}

QString StgMSJET::inDatabaseFolder(const QString& name) const
{
    if (hasFolder(name))
        return name;
    const QString folder = FolderOf(databaseFile());
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

// Now as "yymmdd.hhnnss.".
QString StgMSJET::timeStamp() const
{
    const com::CivilDateTime t = com::civilFromOle(com::roundOleToSecond(common::Now()));
    auto two = [](int n) { return QStringLiteral("%1").arg(n % 100, 2, 10, QLatin1Char('0')); };
    return two(t.year) + two(t.month) + two(t.day) + QLatin1Char('.') + two(t.hour) + two(t.minute) +
           two(t.second) + QLatin1Char('.');
}

QString StgMSJET::Name() const
{
    return FileNameOf(databaseFile());
}

bool StgMSJET::moveFile(const QString& destination, const QString& source)
{
    QString setAside;
    bool ok = true;
    if (QFileInfo::exists(destination)) {
        setAside = unusedNameBeside(destination, QStringLiteral("~"));
        ok = QFile::rename(destination, setAside);
        if (!ok)
            setAside.clear();
    }
    if (ok) {
        ok = false;
        for (int attempt = 0; attempt < kMoveAttempts && !ok; ++attempt) {
            ok = QFile::rename(source, destination);
            if (!ok)
                QThread::msleep(kMovePauseMs);
        }
        ok = ok && QFileInfo::exists(destination);
    }
    if (!setAside.isEmpty()) {
        if (ok)
            QFile::remove(setAside);
        else
            QFile::rename(setAside, destination);
    }
    WriteLog(1, QStringLiteral("DbMove:") + destination + QStringLiteral("<-") + source + QLatin1Char('(') +
                    boolText(ok) + QLatin1Char(')'));
    return ok;
}

bool StgMSJET::copyFile(const QString& destination, const QString& source)
{
    bool ok = false;
    try {
        ok = m_compactor(source, destination, databaseKey());
    } catch (...) {
        WriteLog(1, QStringLiteral("DbCopy:") + destination + QStringLiteral("<-") + source + QStringLiteral("(False)"));
        throw;
    }
    WriteLog(1, QStringLiteral("DbCopy:") + destination + QStringLiteral("<-") + source + QLatin1Char('(') +
                    boolText(ok) + QLatin1Char(')'));
    return ok;
}

void StgMSJET::setName(const QString& NewName)
{
    const QString current = databaseFile();
    QString target = NewName;
    if (QFileInfo(FileNameOf(target)).suffix() != kJetExtension)
        target += QLatin1Char('.') + kJetExtension;
    target = inDatabaseFolder(target);
    // Never deleted first, never merged into: the file may be another database, or this one.
    if (QFileInfo::exists(target))
        throw com::ComError(kFileExists, kLibraryTitle, QStringLiteral("File already exists: %1").arg(target));
    if (ado::isLegacyJetFile(current)) {
        // Nothing here writes that format: the file moves as it is.
        if (!moveFile(target, current))
            throw com::ComError(kFileAccess, kLibraryTitle,
                                QStringLiteral("The database %1 could not be renamed to %2.").arg(current, target));
        m_database->setName(target);
        return;
    }
    if (!copyFile(target, current))
        throw com::ComError(kFileAccess, kLibraryTitle,
                            QStringLiteral("The database %1 is in use by another client.").arg(current));
    m_database->setName(target);
    if (QFileInfo::exists(target))
        QFile::remove(current);
}

bool StgMSJET::Delete()
{
    return !QFileInfo::exists(databaseFile());
}

void StgMSJET::refuseLegacy(const QString& database) const
{
    if (ado::isLegacyJetFile(database))
        throw com::ComError(kFileAccess, kLibraryTitle,
                            QStringLiteral("The database %1 is a database of an earlier release: it is only read here "
                                           "until it is converted, and it cannot be backed up or restored.")
                                .arg(database));
}

bool StgMSJET::Backup(const QString& BackupName)
{
    const QString database = databaseFile();
    refuseLegacy(database);
    const QString backup = inDatabaseFolder(BackupName.isEmpty() ? timeStamp() + FileNameOf(database) : BackupName);
    if (sameFile(backup, database))
        throw com::ComError(com::vbeInvalidCall, kLibraryTitle,
                            QStringLiteral("The backup cannot be the database file itself: %1").arg(backup));
    // The copy is written beside the backup first, so a failure leaves an earlier backup intact;
    // the move step then puts it in its place.
    const QString copy = unusedNameBeside(backup, QStringLiteral("part"));
    if (!copyFile(copy, database))
        return false;
    if (!moveFile(backup, copy)) {
        QFile::remove(copy);
        return false;
    }
    return true;
}

bool StgMSJET::Restore(const QString& BackupName)
{
    const QString database = databaseFile();
    refuseLegacy(database);
    const QString backup = inDatabaseFolder(BackupName);
    if (sameFile(backup, database))
        throw com::ComError(com::vbeInvalidCall, kLibraryTitle,
                            QStringLiteral("The backup cannot be the database file itself: %1").arg(backup));
    if (!QFileInfo::exists(backup))
        throw com::ComError(53, kLibraryTitle, QStringLiteral("File not found: %1").arg(backup));
    // The set-aside copy carries the database's name, and a second restore in the same second
    // gets a name of its own.
    const QString stamp = FolderOf(database).isEmpty() ? timeStamp() : FolderOf(database) + QLatin1Char('/') + timeStamp();
    QString setAside = stamp + QStringLiteral("restored.") + FileNameOf(database);
    for (int n = 2; QFileInfo::exists(setAside); ++n)
        setAside = stamp + QStringLiteral("restored.%1.").arg(n) + FileNameOf(database);
    const QString key = databaseKey();
    bool ok = false;
    try {
        ok = ado::restoreDatabaseFile(backup, database, key, setAside, kBusyTimeoutMs);
    } catch (...) {
        WriteLog(1, QStringLiteral("DbCopy:") + database + QStringLiteral("<-") + backup + QStringLiteral("(False)"));
        throw;
    }
    if (ok)
        WriteLog(1, QStringLiteral("DbCopy:") + setAside + QStringLiteral("<-") + database + QStringLiteral("(True)"));
    WriteLog(1, QStringLiteral("DbCopy:") + database + QStringLiteral("<-") + backup + QLatin1Char('(') +
                    boolText(ok) + QLatin1Char(')'));
    return ok;
}

} // namespace PelmoraData
