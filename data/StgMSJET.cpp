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
#include "platform/win32/safefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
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

void removeWithCompanions(const win32::FolderHandle& dir, const QString& name)
{
    dir.remove(name);
    for (const char* suffix : kCompanionSuffixes)
        dir.remove(name + QLatin1String(suffix));
}

QString folderOrCurrent(const QString& path)
{
    const QString folder = FolderOf(path);
    return folder.isEmpty() ? QStringLiteral(".") : folder;
}

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// A name for a file of the folder that is set aside because it was refused: it says so.
QString setAsideRefused(const win32::FolderHandle& dir, const QString& name)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (int n = 1; n <= 100; ++n) {
        const QString aside = name + QStringLiteral(".refused-") + stamp + (n > 1 ? QStringLiteral("-%1").arg(n) : QString());
        if (dir.rename(name, aside, false))
            return aside;
        if (errno != EEXIST)
            break;
    }
    return QString();
}

} // namespace

// An exclusive lock on a lock file of a folder, held by an open file description: the system
// releases it when its process ends, also when the process is killed, so a lock nobody holds is
// one whose holder is gone. The file is reached by name relative to the folder, never through a
// link, and is made with the folder's mode, so that another login of a group-shared folder can
// take it once its holder is gone. The holder that releases it removes it.
class FileLock {
public:
    enum class Outcome { Held, Taken, Failed };

    FileLock(std::shared_ptr<const win32::FolderHandle> dir, const QString& name) : m_dir(std::move(dir)), m_name(name)
    {
    }
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    Outcome tryLock()
    {
        if (m_fd >= 0)
            return Outcome::Held;
        const QByteArray name = QFile::encodeName(m_name);
        constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        for (int attempt = 0; attempt < 10; ++attempt) {
            int fd = ::openat(m_dir->fd(), name.constData(), kFlags | O_CREAT | O_EXCL, 0600);
            if (fd >= 0) {
                (void)::fchmod(fd, m_dir->newMode()); // whatever the umask
            } else if (errno == EEXIST) {
                fd = ::openat(m_dir->fd(), name.constData(), kFlags);
                if (fd < 0 && errno == ENOENT)
                    continue; // released meanwhile
                if (fd < 0 && errno != ELOOP && errno != EACCES && errno != EPERM && errno != ENXIO) {
                    m_error = errno;
                    return Outcome::Failed;
                }
                struct stat st {};
                if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                    if (st.st_uid == ::geteuid())
                        (void)::fchmod(fd, m_dir->newMode());
                } else {
                    // A link, a FIFO or a file this login may not open (another login's lock of
                    // an earlier release, 0600) holds no lock this login could respect: only a
                    // lock held on a regular file counts. It is made anew.
                    if (fd >= 0)
                        ::close(fd);
                    if (!m_dir->remove(m_name)) {
                        m_error = errno;
                        return Outcome::Failed;
                    }
                    continue;
                }
            } else {
                m_error = errno;
                return Outcome::Failed;
            }
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
                ::close(fd);
                return Outcome::Taken; // its holder still runs
            }
            // The file may have been removed by a holder releasing it after this one opened it:
            // only a lock on the file that has the name counts.
            if (m_dir->names(m_name, fd)) {
                m_fd = fd;
                return Outcome::Held;
            }
            ::close(fd);
        }
        return Outcome::Taken;
    }
    bool isLocked() const { return m_fd >= 0; }
    // Why the last tryLock failed.
    int error() const { return m_error; }
    void release()
    {
        if (m_fd < 0)
            return;
        if (m_dir->names(m_name, m_fd))
            m_dir->remove(m_name);
        ::close(m_fd);
        m_fd = -1;
    }

private:
    std::shared_ptr<const win32::FolderHandle> m_dir;
    QString m_name;
    int m_fd = -1;
    int m_error = 0;
};

namespace {

// Removes the abandoned copies in folder whose final file name is name ("" for all): those whose
// lock nobody holds.
void removeAbandonedCopies(const QString& folder, const QString& name)
{
    std::shared_ptr<const win32::FolderHandle> dir;
    try {
        dir = std::make_shared<const win32::FolderHandle>(folder);
    } catch (const com::ComError&) {
        return; // no folder: no copies
    }
    static const QRegularExpression copyName(QStringLiteral("^(.+)\\.part[0-9a-f]{8}(-journal|-wal|-shm|\\.lock)?$"));
    QSet<QString> copies;
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = copyName.match(entry);
        if (!m.hasMatch() || (!name.isEmpty() && m.captured(1) != name))
            continue;
        copies.insert(entry.left(entry.size() - m.captured(2).size()));
    }
    for (const QString& copy : copies) {
        FileLock lock(dir, copy + QStringLiteral(".lock"));
        if (lock.tryLock() != FileLock::Outcome::Held)
            continue; // its writer still runs
        removeWithCompanions(*dir, copy);
        WriteLog(1, QStringLiteral("DbLeftover:") + dir->filePath(copy));
    }
}

void removeAbandonedCopiesOf(const QString& file)
{
    removeAbandonedCopies(folderOrCurrent(file), FileNameOf(file));
}

const QString kSwitchJournal = QStringLiteral("Pelmora.switch");
const QString kSwitchLock = QStringLiteral("Pelmora.switch.lock");
// The shared folder's data link, the only link a switch writes.
const QString kDataLinkName = QStringLiteral("Pelmora.udl");
// A journal holds seven short lines.
constexpr qint64 kJournalMaxBytes = 64 * 1024;

// A name found in a journal as a file directly inside the folder: a plain name, or a path whose
// folder is this folder once every link is resolved (journals of earlier runs hold paths). Empty
// stays empty. Anything else is refused (false, with the reason).
bool nameInFolder(const QString& value, const win32::FolderHandle& dir, QString& name, QString& why)
{
    name.clear();
    if (value.isEmpty())
        return true;
    if (win32::isPlainFileName(value)) {
        name = value;
        return true;
    }
    why = QStringLiteral("%1 is not a file directly inside the folder %2").arg(value, dir.path());
    if (!value.startsWith(u'/') || value.contains(u'\\'))
        return false;
    const QStringList parts = value.split(u'/');
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (parts[i].isEmpty() || parts[i] == QStringLiteral(".") || parts[i] == QStringLiteral(".."))
            return false;
    if (!win32::isPlainFileName(parts.last()))
        return false;
    const QByteArray folder = QFile::encodeName(win32::folderOfPath(value));
    char resolved[PATH_MAX + 1];
    if (!::realpath(folder.constData(), resolved) || QFile::decodeName(resolved) != dir.realPath())
        return false;
    name = parts.last();
    return true;
}

// The switch's files as names of the folder, checked as a journal's must be: every name a file
// directly inside the folder, the link the folder's own, a file database linked under its final
// name, and every file the switch touches a regular file or missing. False with the reason.
bool switchInFolder(const DatabaseSwitch& w, const win32::FolderHandle& dir, DatabaseSwitch& names, QString& why)
{
    names = DatabaseSwitch{};
    names.legacy = w.legacy;
    names.connection = w.connection;
    const std::pair<const QString*, QString*> fields[] = {{&w.source, &names.source},
                                                          {&w.old, &names.old},
                                                          {&w.converted, &names.converted},
                                                          {&w.final, &names.final},
                                                          {&w.link, &names.link}};
    for (const auto& [value, name] : fields)
        if (!nameInFolder(*value, dir, *name, why))
            return false;
    if (names.link != kDataLinkName) {
        why = QStringLiteral("the link %1 is not the folder's data link %2").arg(w.link, kDataLinkName);
        return false;
    }
    if (names.connection.isEmpty() || names.source.isEmpty() != names.old.isEmpty() ||
        names.converted.isEmpty() != names.final.isEmpty() || (!names.source.isEmpty() && names.source == names.old)) {
        why = QStringLiteral("its entries do not make a switch");
        return false;
    }
    for (const QString* name : {&names.source, &names.old, &names.converted, &names.final}) {
        if (*name == kSwitchJournal || *name == kSwitchLock || *name == kDataLinkName) {
            why = QStringLiteral("it names %1 as a database").arg(*name);
            return false;
        }
    }
    // What the link will name: a file database only under the switch's final name.
    auto linked = std::make_shared<Velkor::Database>();
    linked->Connection()->setConnectionString(names.connection);
    if (linked->Provider().compare(ado::kJetProvider, Qt::CaseInsensitive) == 0) {
        const com::Variant source = linked->Connection()->Property(kDataSource);
        QString target;
        QString ignored;
        if (names.final.isEmpty() || source.isNothingLike() ||
            !nameInFolder(com::CStr(source), dir, target, ignored) || target != names.final) {
            why = QStringLiteral("the link would name a database other than %1").arg(dir.filePath(names.final));
            return false;
        }
    }
    for (const QString* name : {&names.source, &names.old, &names.converted, &names.final, &names.link}) {
        const win32::FileKind kind = name->isEmpty() ? win32::FileKind::Missing : dir.kind(*name);
        if (kind == win32::FileKind::Link || kind == win32::FileKind::Other) {
            why = QStringLiteral("%1 is %2").arg(dir.filePath(*name), win32::fileKindText(kind));
            return false;
        }
    }
    return true;
}

QString journalLine(const QString& key, const QString& value)
{
    // One line a value: a line break in a path is refused rather than written.
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        throw com::ComError(kFileAccess, kLibraryTitle, QStringLiteral("A path holds a line break: %1").arg(value));
    return key + QLatin1Char('=') + value + QLatin1Char('\n');
}

// Written new beside the journal's name and renamed over it: a link there is never written through.
void writeJournal(const win32::FolderHandle& dir, const DatabaseSwitch& w)
{
    const QString text = journalLine(QStringLiteral("Source"), w.source) +
                         journalLine(QStringLiteral("Legacy"), w.legacy ? QStringLiteral("1") : QStringLiteral("0")) +
                         journalLine(QStringLiteral("Old"), w.old) + journalLine(QStringLiteral("Converted"), w.converted) +
                         journalLine(QStringLiteral("Final"), w.final) + journalLine(QStringLiteral("Link"), w.link) +
                         journalLine(QStringLiteral("Connection"), w.connection) + QStringLiteral("End=1\n");
    try {
        win32::writeFileReplacing(dir.filePath(kSwitchJournal), text.toUtf8());
    } catch (const com::ComError& e) {
        throw com::ComError(kFileAccess, kLibraryTitle,
                            QStringLiteral("The switch journal cannot be written: %1").arg(e.description()));
    }
}

enum class JournalState { Missing, Refused, Whole };

// The folder's journal as its names in the folder; Refused (with the reason) when it is not a
// regular file of bounded size, is not whole (a journal is written in one step, so only a
// damaged or planted file fails here) or names anything but files of the folder.
JournalState readJournal(const win32::FolderHandle& dir, DatabaseSwitch& names, QString& why)
{
    const win32::FileRead read = dir.read(kSwitchJournal, kJournalMaxBytes);
    if (read.status == win32::FileRead::Missing)
        return JournalState::Missing;
    if (read.status == win32::FileRead::Refused) {
        why = QStringLiteral("it is %1").arg(read.problem);
        return JournalState::Refused;
    }
    static const QStringList keys = {QStringLiteral("Source"), QStringLiteral("Legacy"), QStringLiteral("Old"),
                                     QStringLiteral("Converted"), QStringLiteral("Final"), QStringLiteral("Link"),
                                     QStringLiteral("Connection"), QStringLiteral("End")};
    QHash<QString, QString> values;
    const QStringList lines = QString::fromUtf8(read.bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = eq > 0 ? line.left(eq) : QString();
        if (!keys.contains(key) || values.contains(key)) {
            why = QStringLiteral("it is not a switch journal");
            return JournalState::Refused;
        }
        values.insert(key, line.mid(eq + 1));
    }
    if (lines.isEmpty() || values.value(QStringLiteral("End")) != QStringLiteral("1") ||
        !lines.last().startsWith(QStringLiteral("End="))) {
        why = QStringLiteral("it is not whole");
        return JournalState::Refused;
    }
    DatabaseSwitch w;
    w.source = values.value(QStringLiteral("Source"));
    w.legacy = values.value(QStringLiteral("Legacy")) == QStringLiteral("1");
    w.old = values.value(QStringLiteral("Old"));
    w.converted = values.value(QStringLiteral("Converted"));
    w.final = values.value(QStringLiteral("Final"));
    w.link = values.value(QStringLiteral("Link"));
    w.connection = values.value(QStringLiteral("Connection"));
    return switchInFolder(w, dir, names, why) ? JournalState::Whole : JournalState::Refused;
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

bool present(const win32::FolderHandle& dir, const QString& name)
{
    return !name.isEmpty() && dir.kind(name) != win32::FileKind::Missing;
}

// The steps of a switch, each done only when it is not done yet, so that running them again
// after a kill completes what the killed run began. Every file is a name of the folder, reached
// relative to its descriptor.
// Undoes a switch whose source was not set aside yet: the source is untouched and the link still
// names it, and clients may have written to it since the conversion, so the converted copy is
// dropped rather than put in its place later. The conversion can be run again.
bool rollBackUnstarted(const win32::FolderHandle& dir, const DatabaseSwitch& w)
{
    if (w.source.isEmpty() || present(dir, w.old) || !present(dir, w.source))
        return false;
    if (!w.converted.isEmpty() && w.converted != w.source)
        removeWithCompanions(dir, w.converted);
    dir.remove(kSwitchJournal);
    WriteLog(1, QStringLiteral("DbSwitch:rolled back, ") + dir.filePath(w.source) + QStringLiteral(" stays in use"));
    return true;
}

void completeSwitch(const win32::FolderHandle& dir, const DatabaseSwitch& w)
{
    const QString source = dir.filePath(w.source), old = dir.filePath(w.old);
    // 1. The source is set aside as the old database (copied whole, then renamed; an old
    //    release's file moves as it is). Until that is done the source is untouched.
    if (!w.source.isEmpty() && !present(dir, w.old)) {
        if (!present(dir, w.source))
            throw com::ComError(kFileAccess, kLibraryTitle,
                                QStringLiteral("The database %1 is gone and was not set aside as %2.").arg(source, old));
        if (w.legacy) {
            if (!dir.rename(w.source, w.old, false))
                throw com::ComError(kFileAccess, kLibraryTitle,
                                    QStringLiteral("The database %1 could not be renamed to %2.").arg(source, old));
        } else {
            CopyBeside copy(old);
            if (!ado::compactDatabaseFile(source, copy.create(), installationKey(), StgMSJET::kBusyTimeoutMs))
                throw com::ComError(kFileAccess, kLibraryTitle,
                                    QStringLiteral("The database %1 is in use by another client.").arg(source));
            if (!copy.putInPlace(false))
                throw com::ComError(kFileExists, kLibraryTitle, QStringLiteral("File already exists: %1").arg(old));
        }
        WriteLog(1, QStringLiteral("DbSwitch:") + old + QStringLiteral("<-") + source);
    }
    // 2. The converted file takes its final name in one step (replacing the source when they
    //    share it).
    if (present(dir, w.converted) && w.converted != w.final) {
        if (!dir.rename(w.converted, w.final, true))
            throw com::ComError(kFileAccess, kLibraryTitle,
                                QStringLiteral("The database %1 could not be renamed to %2.")
                                    .arg(dir.filePath(w.converted), dir.filePath(w.final)));
        WriteLog(1, QStringLiteral("DbSwitch:") + dir.filePath(w.final) + QStringLiteral("<-") + dir.filePath(w.converted));
    }
    // 3. The link names the new database (written whole, then renamed).
    {
        auto db = std::make_shared<Velkor::Database>();
        db->Connection()->setConnectionString(w.connection);
        QString link = dir.filePath(w.link);
        db->WriteStorage(link);
        auto check = std::make_shared<Velkor::Database>();
        check->ReadStorage(link);
        if (check->Connection()->ConnectionString().isEmpty())
            throw com::ComError(kFileAccess, kLibraryTitle, QStringLiteral("The data link %1 cannot be written.").arg(link));
    }
    // 4. A source that the new database does not replace goes, now that it is set aside.
    if (!w.source.isEmpty() && !w.legacy && present(dir, w.old) && present(dir, w.source) && w.source != w.final)
        removeWithCompanions(dir, w.source);
    dir.remove(kSwitchJournal);
    WriteLog(1, QStringLiteral("DbSwitch:done"));
}

} // namespace

CopyBeside::CopyBeside(const QString& finalPath) : m_final(finalPath)
{
    const QString folder = folderOrCurrent(finalPath);
    const QString finalName = FileNameOf(finalPath);
    try {
        m_dir = std::make_shared<const win32::FolderHandle>(folder);
    } catch (const com::ComError& e) {
        throw com::ComError(kFileAccess, kLibraryTitle,
                            QStringLiteral("%1 cannot be written: %2").arg(finalPath, e.description()));
    }
    // A bounded search: names are random, so only a folder that refuses every file ends it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = finalName + QStringLiteral(".part") +
                             QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0');
        if (present(*m_dir, name) || present(*m_dir, name + QStringLiteral(".lock")))
            continue;
        auto lock = std::make_unique<FileLock>(m_dir, name + QStringLiteral(".lock"));
        switch (lock->tryLock()) {
        case FileLock::Outcome::Held:
            if (present(*m_dir, name))
                continue;
            m_lock = std::move(lock);
            m_name = name;
            m_path = FolderOf(finalPath).isEmpty() ? name : FolderOf(finalPath) + QLatin1Char('/') + name;
            return;
        case FileLock::Outcome::Taken: continue;
        case FileLock::Outcome::Failed:
            throw com::ComError(kFileAccess, kLibraryTitle,
                                QStringLiteral("%1 cannot be written: no file can be made in the folder %2 (%3).")
                                    .arg(finalPath, folder, errnoText(lock->error())));
        }
    }
    throw com::ComError(kFileAccess, kLibraryTitle,
                        QStringLiteral("%1 cannot be written: no free name for a copy in the folder %2.").arg(finalPath, folder));
}

CopyBeside::~CopyBeside()
{
    if (!m_placed && m_dir && !m_name.isEmpty())
        removeWithCompanions(*m_dir, m_name);
    if (m_fd >= 0)
        ::close(m_fd);
    m_lock.reset(); // removes the lock file and unlocks
}

QString CopyBeside::create()
{
    for (int attempt = 0; m_fd < 0; ++attempt) {
        m_fd = m_dir->createNew(m_name);
        if (m_fd >= 0)
            break;
        // The name is this run's while it holds the lock: whatever another login put there goes.
        if (errno != EEXIST || attempt >= 3 || !m_dir->remove(m_name))
            throw com::ComError(kFileAccess, kLibraryTitle,
                                QStringLiteral("%1 cannot be written: the copy %2 cannot be made (%3).")
                                    .arg(m_final, m_path, errnoText(errno)));
    }
    return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
}

bool CopyBeside::putInPlace(bool replace)
{
    if (m_fd >= 0) {
        // Only the file this run wrote moves: a name swapped meanwhile is not put in place.
        if (::fsync(m_fd) != 0 || !m_dir->names(m_name, m_fd))
            return false;
    } else if (m_dir->kind(m_name) != win32::FileKind::Regular) {
        return false;
    }
    if (!m_dir->rename(m_name, FileNameOf(m_final), replace))
        return false;
    m_placed = true;
    for (const char* suffix : kCompanionSuffixes)
        m_dir->remove(m_name + QLatin1String(suffix));
    ::fsync(m_dir->fd());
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
    const win32::FolderHandle dir(folderOrCurrent(Switch.link));
    // The journal holds only what the next start would honour: names of this folder.
    DatabaseSwitch names;
    QString why;
    if (!switchInFolder(Switch, dir, names, why))
        throw com::ComError(kFileAccess, kLibraryTitle,
                            QStringLiteral("The switch to the converted database cannot be made: %1.").arg(why));
    writeJournal(dir, names);
    try {
        completeSwitch(dir, names);
    } catch (const com::ComError&) {
        rollBackUnstarted(dir, names);
        throw;
    }
}

bool FinishPendingSwitch(const QString& sharedFolder)
{
    std::unique_ptr<win32::FolderHandle> dir;
    try {
        dir = std::make_unique<win32::FolderHandle>(sharedFolder);
    } catch (const com::ComError&) {
        return false; // no folder: nothing pending in it
    }
    SwitchLock lock(sharedFolder);
    if (!lock.locked())
        return false; // the configuration tool is converting into this folder
    bool finished = false;
    DatabaseSwitch w;
    QString why;
    std::optional<com::ComError> refused;
    switch (readJournal(*dir, w, why)) {
    case JournalState::Missing: break;
    case JournalState::Refused: {
        // Another login may have put it there: nothing it names is touched, and it is set aside
        // so that the next start does not refuse it again.
        const QString journal = dir->filePath(kSwitchJournal);
        const QString aside = setAsideRefused(*dir, kSwitchJournal);
        const QString text =
            QStringLiteral("The switch journal %1 was refused: %2. Nothing it names was renamed or removed; %3")
                .arg(journal, why,
                     aside.isEmpty() ? QStringLiteral("it stays where it is.")
                                     : QStringLiteral("it was set aside as %1.").arg(dir->filePath(aside)));
        WriteLog(0, QStringLiteral("DbSwitch:refused ") + journal + QStringLiteral(": ") + why);
        refused.emplace(kFileAccess, kLibraryTitle, text);
        break;
    }
    case JournalState::Whole:
        WriteLog(1, QStringLiteral("DbSwitch:resuming ") + dir->filePath(kSwitchJournal));
        if (!rollBackUnstarted(*dir, w)) {
            completeSwitch(*dir, w);
            finished = true;
        }
        break;
    }
    RemoveLeftoverCopies(sharedFolder);
    if (refused)
        throw *refused;
    return finished;
}

SwitchLock::SwitchLock(const QString& sharedFolder)
{
    try {
        m_lock = std::make_unique<FileLock>(std::make_shared<const win32::FolderHandle>(sharedFolder), kSwitchLock);
        m_lock->tryLock();
    } catch (const com::ComError&) {
        m_lock.reset(); // no folder: not locked
    }
}

SwitchLock::~SwitchLock() = default;

bool SwitchLock::locked() const
{
    return m_lock && m_lock->isLocked();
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
        if (!copyFile(copy.create(), current, target))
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
    // Another login may have put a link (or a FIFO) under the backup's name: it is never written
    // through nor followed, but set aside once, with a message naming it; the next backup is made
    // under the free name.
    if (const win32::FileKind kind = win32::fileKind(backup);
        kind == win32::FileKind::Link || kind == win32::FileKind::Other) {
        const win32::FolderHandle dir(folderOrCurrent(backup));
        const QString aside = setAsideRefused(dir, FileNameOf(backup));
        WriteLog(0, QStringLiteral("DbBackup:refused ") + backup);
        throw com::ComError(kFileAccess, kLibraryTitle,
                            QStringLiteral("The backup %1 is %2: nothing was written through it. %3")
                                .arg(backup, win32::fileKindText(kind),
                                     aside.isEmpty() ? QStringLiteral("It stays where it is.")
                                                     : QStringLiteral("It was set aside as %1, and the next backup is "
                                                                      "made anew.")
                                                           .arg(dir.filePath(aside))));
    }
    if (sameFile(backup, database))
        throw com::ComError(com::vbeInvalidCall, kLibraryTitle,
                            QStringLiteral("The backup cannot be the database file itself: %1").arg(backup));
    // Copies of this backup that a killed run left behind go first.
    removeAbandonedCopiesOf(backup);
    // The copy is written beside the backup first, so a failure leaves an earlier backup intact;
    // one rename then puts it in its place.
    CopyBeside copy(backup);
    if (!copyFile(copy.create(), database, copy.path()))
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
