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
#include <QHash>
#include <QSet>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The engine's own files beside a database file, which go with it.
const char* const kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

void removeWithCompanions(const QString& path)
{
    QFile::remove(path);
    for (const char* suffix : kCompanionSuffixes)
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

// An exclusive lock on a lock file, held by an open file description: the system releases it
// when its process ends, also when the process is killed, so a lock nobody holds is one whose
// holder is gone. The file is removed by the holder that releases it.
class FileLock {
public:
    explicit FileLock(const QString& path) : m_path(path) {}
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool tryLock()
    {
        if (m_fd >= 0)
            return true;
        const QByteArray name = QFile::encodeName(m_path);
        for (int attempt = 0; attempt < 10; ++attempt) {
            const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                return false;
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
                ::close(fd);
                return false; // its holder still runs
            }
            // The file may have been removed by a holder releasing it after this one opened it:
            // only a lock on the file that has the name counts.
            struct stat held {}, named {};
            if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 && held.st_ino == named.st_ino &&
                held.st_dev == named.st_dev) {
                m_fd = fd;
                return true;
            }
            ::close(fd);
        }
        return false;
    }
    bool isLocked() const { return m_fd >= 0; }
    void release()
    {
        if (m_fd < 0)
            return;
        ::unlink(QFile::encodeName(m_path).constData());
        ::close(m_fd);
        m_fd = -1;
    }

private:
    QString m_path;
    int m_fd = -1;
};

namespace {

std::unique_ptr<FileLock> lockFileFor(const QString& path)
{
    return std::make_unique<FileLock>(path + QStringLiteral(".lock"));
}

// Removes the abandoned copies in folder whose final file name is name ("" for all): those whose
// lock nobody holds.
void removeAbandonedCopies(const QString& folder, const QString& name)
{
    static const QRegularExpression copyName(QStringLiteral("^(.+)\\.part[0-9a-f]{8}(-journal|-wal|-shm|\\.lock)?$"));
    QSet<QString> copies;
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch m = copyName.match(entry);
        if (!m.hasMatch() || (!name.isEmpty() && m.captured(1) != name))
            continue;
        copies.insert(QDir(folder).filePath(entry.left(entry.size() - m.captured(2).size())));
    }
    for (const QString& copy : copies) {
        std::unique_ptr<FileLock> lock = lockFileFor(copy);
        if (!lock->tryLock())
            continue; // its writer still runs
        removeWithCompanions(copy);
        WriteLog(1, QStringLiteral("DbLeftover:") + copy);
    }
}

void removeAbandonedCopiesOf(const QString& file)
{
    removeAbandonedCopies(FolderOf(file).isEmpty() ? QStringLiteral(".") : FolderOf(file), FileNameOf(file));
}

const QString kSwitchJournal = QStringLiteral("Pelmora.switch");
const QString kSwitchLock = QStringLiteral("Pelmora.switch.lock");

QString journalLine(const QString& key, const QString& value)
{
    // One line a value: a line break in a path is refused rather than written.
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        throw com::ComError(kFileAccess, kLibraryTitle, QStringLiteral("A path holds a line break: %1").arg(value));
    return key + QLatin1Char('=') + value + QLatin1Char('\n');
}

void writeJournal(const QString& path, const DatabaseSwitch& w)
{
    QString text = journalLine(QStringLiteral("Source"), w.source) +
                   journalLine(QStringLiteral("Legacy"), w.legacy ? QStringLiteral("1") : QStringLiteral("0")) +
                   journalLine(QStringLiteral("Old"), w.old) + journalLine(QStringLiteral("Converted"), w.converted) +
                   journalLine(QStringLiteral("Final"), w.final) + journalLine(QStringLiteral("Link"), w.link) +
                   journalLine(QStringLiteral("Connection"), w.connection) + QStringLiteral("End=1\n");
    QSaveFile f(path);
    const QByteArray bytes = text.toUtf8();
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw com::ComError(kFileAccess, kLibraryTitle,
                            QStringLiteral("The switch journal %1 cannot be written: %2").arg(path, f.errorString()));
}

// The journal as written; false when it is not whole (a journal is written in one step, so only
// a damaged file fails here).
bool readJournal(const QString& path, DatabaseSwitch& w)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QHash<QString, QString> values;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1));
    }
    if (values.value(QStringLiteral("End")) != QStringLiteral("1"))
        return false;
    w.source = values.value(QStringLiteral("Source"));
    w.legacy = values.value(QStringLiteral("Legacy")) == QStringLiteral("1");
    w.old = values.value(QStringLiteral("Old"));
    w.converted = values.value(QStringLiteral("Converted"));
    w.final = values.value(QStringLiteral("Final"));
    w.link = values.value(QStringLiteral("Link"));
    w.connection = values.value(QStringLiteral("Connection"));
    return !w.link.isEmpty() && !w.connection.isEmpty();
}

QString installationKey()
{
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

// The steps of a switch, each done only when it is not done yet, so that running them again
// after a kill completes what the killed run began.
// Undoes a switch whose source was not set aside yet: the source is untouched and the link still
// names it, and clients may have written to it since the conversion, so the converted copy is
// dropped rather than put in its place later. The conversion can be run again.
bool rollBackUnstarted(const DatabaseSwitch& w, const QString& journal)
{
    if (w.source.isEmpty() || QFileInfo::exists(w.old) || !QFileInfo::exists(w.source))
        return false;
    if (!w.converted.isEmpty() && !sameFile(w.converted, w.source))
        removeWithCompanions(w.converted);
    QFile::remove(journal);
    WriteLog(1, QStringLiteral("DbSwitch:rolled back, ") + w.source + QStringLiteral(" stays in use"));
    return true;
}

void completeSwitch(const DatabaseSwitch& w, const QString& journal)
{
    // 1. The source is set aside as the old database (copied whole, then renamed; an old
    //    release's file moves as it is). Until that is done the source is untouched.
    if (!w.source.isEmpty() && !QFileInfo::exists(w.old)) {
        if (!QFileInfo::exists(w.source))
            throw com::ComError(kFileAccess, kLibraryTitle,
                                QStringLiteral("The database %1 is gone and was not set aside as %2.").arg(w.source, w.old));
        if (w.legacy) {
            if (::rename(QFile::encodeName(w.source).constData(), QFile::encodeName(w.old).constData()) != 0)
                throw com::ComError(kFileAccess, kLibraryTitle,
                                    QStringLiteral("The database %1 could not be renamed to %2.").arg(w.source, w.old));
        } else {
            CopyBeside copy(w.old);
            if (!ado::compactDatabaseFile(w.source, copy.path(), installationKey(), StgMSJET::kBusyTimeoutMs))
                throw com::ComError(kFileAccess, kLibraryTitle,
                                    QStringLiteral("The database %1 is in use by another client.").arg(w.source));
            if (!copy.putInPlace(false))
                throw com::ComError(kFileExists, kLibraryTitle, QStringLiteral("File already exists: %1").arg(w.old));
        }
        WriteLog(1, QStringLiteral("DbSwitch:") + w.old + QStringLiteral("<-") + w.source);
    }
    // 2. The converted file takes its final name in one step (replacing the source when they
    //    share it).
    if (!w.converted.isEmpty() && QFileInfo::exists(w.converted) && !sameFile(w.converted, w.final)) {
        if (::rename(QFile::encodeName(w.converted).constData(), QFile::encodeName(w.final).constData()) != 0)
            throw com::ComError(kFileAccess, kLibraryTitle,
                                QStringLiteral("The database %1 could not be renamed to %2.").arg(w.converted, w.final));
        WriteLog(1, QStringLiteral("DbSwitch:") + w.final + QStringLiteral("<-") + w.converted);
    }
    // 3. The link names the new database (written whole, then renamed).
    {
        auto db = std::make_shared<Velkor::Database>();
        db->Connection()->setConnectionString(w.connection);
        QString link = w.link;
        db->WriteStorage(link);
        auto check = std::make_shared<Velkor::Database>();
        check->ReadStorage(link);
        if (check->Connection()->ConnectionString().isEmpty())
            throw com::ComError(kFileAccess, kLibraryTitle, QStringLiteral("The data link %1 cannot be written.").arg(link));
    }
    // 4. A source that the new database does not replace goes, now that it is set aside.
    if (!w.source.isEmpty() && !w.legacy && QFileInfo::exists(w.old) && QFileInfo::exists(w.source) &&
        (w.final.isEmpty() || !sameFile(w.source, w.final)))
        removeWithCompanions(w.source);
    QFile::remove(journal);
    WriteLog(1, QStringLiteral("DbSwitch:done"));
}

} // namespace

CopyBeside::CopyBeside(const QString& finalPath) : m_final(finalPath)
{
    for (;;) {
        m_path = unusedNameBeside(finalPath, QStringLiteral("part"));
        m_lock = lockFileFor(m_path);
        if (m_lock->tryLock() && !QFileInfo::exists(m_path))
            return;
        m_lock.reset();
    }
}

CopyBeside::~CopyBeside()
{
    if (!m_placed)
        removeWithCompanions(m_path);
    m_lock.reset(); // removes the lock file and unlocks
}

bool CopyBeside::putInPlace(bool replace)
{
    if (!QFileInfo::exists(m_path))
        return false;
    if (!replace && QFileInfo::exists(m_final))
        return false;
    if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(m_final).constData()) != 0)
        return false;
    m_placed = true;
    for (const char* suffix : kCompanionSuffixes)
        QFile::remove(m_path + QLatin1String(suffix));
    return true;
}

void RemoveLeftoverCopies(const QString& folder)
{
    removeAbandonedCopies(folder, QString());
}

QString SwitchJournalPath(const QString& sharedFolder)
{
    return QDir(sharedFolder).filePath(kSwitchJournal);
}

void RunDatabaseSwitch(const DatabaseSwitch& Switch)
{
    const QString journal = SwitchJournalPath(FolderOf(Switch.link));
    writeJournal(journal, Switch);
    try {
        completeSwitch(Switch, journal);
    } catch (const com::ComError&) {
        rollBackUnstarted(Switch, journal);
        throw;
    }
}

bool FinishPendingSwitch(const QString& sharedFolder)
{
    SwitchLock lock(sharedFolder);
    if (!lock.locked())
        return false; // the configuration tool is converting into this folder
    const QString journal = SwitchJournalPath(sharedFolder);
    bool finished = false;
    if (QFileInfo::exists(journal)) {
        DatabaseSwitch w;
        if (!readJournal(journal, w))
            throw com::ComError(kFileAccess, kLibraryTitle,
                                QStringLiteral("The switch journal %1 is damaged: the database switch it records "
                                               "must be finished by hand.")
                                    .arg(journal));
        WriteLog(1, QStringLiteral("DbSwitch:resuming ") + journal);
        if (!rollBackUnstarted(w, journal)) {
            completeSwitch(w, journal);
            finished = true;
        }
    }
    RemoveLeftoverCopies(sharedFolder);
    return finished;
}

SwitchLock::SwitchLock(const QString& sharedFolder)
    : m_lock(std::make_unique<FileLock>(QDir(sharedFolder).filePath(kSwitchLock)))
{
    m_lock->tryLock();
}

SwitchLock::~SwitchLock() = default;

bool SwitchLock::locked() const
{
    return m_lock->isLocked();
}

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

bool StgMSJET::copyFile(const QString& destination, const QString& source, const QString& shownAs)
{
    // A copy written beside its final name is logged under that name.
    const QString named = shownAs.isEmpty() ? destination : shownAs;
    bool ok = false;
    try {
        ok = m_compactor(source, destination, databaseKey());
    } catch (...) {
        WriteLog(1, QStringLiteral("DbCopy:") + named + QStringLiteral("<-") + source + QStringLiteral("(False)"));
        throw;
    }
    WriteLog(1, QStringLiteral("DbCopy:") + named + QStringLiteral("<-") + source + QLatin1Char('(') +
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
    {
        // Written beside, then renamed: a run killed half way leaves no partial file under the name.
        CopyBeside copy(target);
        if (!copyFile(copy.path(), current, target))
            throw com::ComError(kFileAccess, kLibraryTitle,
                                QStringLiteral("The database %1 is in use by another client.").arg(current));
        if (!copy.putInPlace(false))
            throw com::ComError(kFileExists, kLibraryTitle, QStringLiteral("File already exists: %1").arg(target));
    }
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
    // Copies of this backup that a killed run left behind go first.
    removeAbandonedCopiesOf(backup);
    // The copy is written beside the backup first, so a failure leaves an earlier backup intact;
    // one rename then puts it in its place.
    CopyBeside copy(backup);
    if (!copyFile(copy.path(), database))
        return false;
    const bool placed = copy.putInPlace(true);
    WriteLog(1, QStringLiteral("DbMove:") + backup + QStringLiteral("<-") + copy.path() + QLatin1Char('(') +
                    boolText(placed) + QLatin1Char(')'));
    return placed;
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
        throw com::ComError(53, kLibraryTitle, LanguageResources()->GetString(kTextFileNotFound) + backup);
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
