// Databases of earlier releases: a Jet file read once into a read-only SQLite snapshot, on which
// the file engine then runs. libmdb never runs in this process: the reader program
// (PelmoraJetReader, beside the programs) reads the file into a memory file this process made
// and ends, under limits on time, memory and size, so a hostile file costs one refused open.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include "platform/ado/adointernal.h"
#include "platform/ado/legacy.h"
#include "platform/com/classregistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define PELMORA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define PELMORA_SANITIZED 1
#endif
#endif

namespace ado {

namespace {

const QString kJetSource = QStringLiteral("Jet");
constexpr int kNotADatabase = 26; // the file engine's "file is not a database"
constexpr int kSignatureAt = 4;
const QByteArray kJetSignature("Standard Jet DB\0", 16);
const QByteArray kAceSignature("Standard ACE DB\0", 16);

const QString kReaderProgram = QStringLiteral("PelmoraJetReader");
// The reader's own exit codes (reader/main.cpp).
constexpr int kReaderUnreadable = 2;
constexpr int kReaderFailed = 3;

[[noreturn]] void raiseUnreadable(const QString& file, const QString& why)
{
    throw com::ComError(kNotADatabase, kJetSource,
                        QStringLiteral("The database %1 of an earlier release cannot be read: %2").arg(file, why));
}

QByteArray signatureOf(const QString& path)
{
    const int fd = detail::openRegularFile(path);
    if (fd < 0)
        return QByteArray();
    QByteArray head(kSignatureAt + 16, '\0');
    const ssize_t n = ::pread(fd, head.data(), size_t(head.size()), 0);
    ::close(fd);
    return n == head.size() ? head.mid(kSignatureAt) : QByteArray();
}

// --- The snapshot cache ---------------------------------------------------------------------

// A snapshot lives in a memory file of this process: nothing of it is left on a disk, and it
// goes with the process however that ends. SQLite reaches it through /proc/self/fd.
struct Snapshot {
    int fd = -1;
    ~Snapshot()
    {
        if (fd >= 0)
            ::close(fd);
    }
    QString path() const { return QStringLiteral("/proc/self/fd/%1").arg(fd); }
};

struct FileStamp {
    qint64 size = 0;
    qint64 mtimeSec = 0;
    qint64 mtimeNsec = 0;
    quint64 inode = 0;
    quint64 device = 0;
    bool operator==(const FileStamp&) const = default;
};

bool stampOf(const QString& path, FileStamp& out)
{
    struct stat st {};
    // The name's own entry: a link has a stamp of its own, never that of a file read before.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    out.size = st.st_size;
    out.mtimeSec = st.st_mtim.tv_sec;
    out.mtimeNsec = st.st_mtim.tv_nsec;
    out.inode = st.st_ino;
    out.device = st.st_dev;
    return true;
}

// One per process: the snapshots of unchanged files, and the refusals of unchanged files (a
// damaged file is not read again on every open).
struct SnapshotCache {
    struct Entry {
        FileStamp stamp;
        std::shared_ptr<Snapshot> snapshot;
    };
    struct Refusal {
        FileStamp stamp;
        com::ComError error;
    };
    std::map<QString, Entry> byFile;
    std::map<QString, Refusal> refused;
    int imports = 0;
};

SnapshotCache& cache()
{
    static SnapshotCache c;
    return c;
}

// Earlier builds kept plain copies in folders of the temporary folder, removed only at a clean
// exit; those a killed process left behind go at the first open of a database.
void removeStaleSnapshotFolders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QDir temp(QDir::tempPath());
        const QFileInfoList folders =
            temp.entryInfoList({QStringLiteral("pelmora-legacy-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QFileInfo& folder : folders) {
            if (folder.isSymLink() || folder.ownerId() != ::getuid())
                continue;
            qCInfo(lcAdo).noquote() << "Removing a stale snapshot folder" << folder.filePath();
            QDir(folder.filePath()).removeRecursively();
        }
    });
}

// --- Running the reader ---------------------------------------------------------------------

// In the plug-in folders, else beside this program (a plug-in path may name only extra modules).
QString readerPath()
{
    QStringList folders = com::ClassRegistry::instance().pluginFolders();
    folders << QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
    for (const QString& folder : folders) {
        const QFileInfo candidate(QDir(folder).filePath(kReaderProgram));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return QString();
}

qint64 nowMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

LegacyReaderWait& readerWait()
{
    static LegacyReaderWait wait;
    return wait;
}

// Runs the reader on file; returns the memory file holding the snapshot, or raises 26 naming the
// file whatever the reader did (refused it, crashed, ran out of time, memory or size). givenUp
// tells that the wait gave the read up: no verdict on the file.
int runReader(const QString& file, bool& givenUp)
{
    const QString reader = readerPath();
    if (reader.isEmpty())
        raiseUnreadable(file, QStringLiteral("the reader of earlier releases (%1) is not installed beside the program")
                                  .arg(kReaderProgram));
    // A link in the database's place is not followed: it would have the reader read a file
    // elsewhere, named by whoever may write to the folder. The reader gets this descriptor, not
    // the name, so what was checked is what it reads.
    const QByteArray name = QFile::encodeName(file);
    const int database = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (database < 0) {
        const int err = errno;
        struct stat st {};
        if (err == ELOOP || (::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode)))
            raiseUnreadable(file, QStringLiteral("it is a symbolic link, which is not followed"));
        raiseUnreadable(file, QString::fromLocal8Bit(std::strerror(err)));
    }
    struct stat st {};
    if (::fstat(database, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(database);
        raiseUnreadable(file, QStringLiteral("it is not a regular file"));
    }
    const int snapshot = ::memfd_create("pelmora-legacy-snapshot", MFD_CLOEXEC);
    if (snapshot < 0) {
        const int err = errno;
        ::close(database);
        raiseUnreadable(file, QStringLiteral("no memory file for its snapshot: %1").arg(QString::fromLocal8Bit(std::strerror(err))));
    }
    int pipeFds[2] = {-1, -1};
    const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nullFd < 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        const int err = errno;
        ::close(snapshot);
        ::close(database);
        if (nullFd >= 0)
            ::close(nullFd);
        raiseUnreadable(file, QStringLiteral("its reader cannot be started: %1").arg(QString::fromLocal8Bit(std::strerror(err))));
    }
    // Everything the child needs is made before fork: after it, only system calls.
    const QByteArray program = QFile::encodeName(reader);
    const QByteArray& argument = name;
    char* const argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(argument.constData()), nullptr};
    const LegacyReaderLimits limits = legacyReaderLimits();
    const LegacyReaderWait wait = readerWait();
    givenUp = wait && !wait();
    if (givenUp) {
        // Given up before it began (the program is ending): no reader is started.
        ::close(snapshot);
        ::close(database);
        ::close(nullFd);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        raiseUnreadable(file, QStringLiteral("its reading was stopped, as the program is ending"));
    }
    const rlim_t memory = rlim_t(limits.memoryBytes);
    const rlim_t seconds = rlim_t(limits.seconds);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL); // the reader never outlives its caller
        const rlimit cpu {seconds, seconds + 1};
        const rlimit size {memory, memory};
        ::setrlimit(RLIMIT_CPU, &cpu);
        ::setrlimit(RLIMIT_FSIZE, &size);
#ifndef PELMORA_SANITIZED
        // A sanitizer reserves far more address space than it uses; its builds go without.
        ::setrlimit(RLIMIT_AS, &size);
#endif
        const rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // Moved above the targets first, so no dup2 lands on a descriptor still to be moved (and
        // each target loses close-on-exec, which dup2 onto itself would keep).
        const int from[] = {::fcntl(nullFd, F_DUPFD_CLOEXEC, 10), ::fcntl(nullFd, F_DUPFD_CLOEXEC, 10),
                            ::fcntl(pipeFds[1], F_DUPFD_CLOEXEC, 10), ::fcntl(snapshot, F_DUPFD_CLOEXEC, 10),
                            ::fcntl(database, F_DUPFD_CLOEXEC, 10)};
        for (int to = 0; to < 5; ++to)
            if (from[to] < 0 || ::dup2(from[to], to) < 0)
                ::_exit(127);
        ::close_range(5, ~0u, 0);
        ::execv(program.constData(), argv);
        ::_exit(127);
    }
    const int forkErr = errno;
    ::close(pipeFds[1]);
    ::close(nullFd);
    ::close(database);
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(snapshot);
        raiseUnreadable(file, QStringLiteral("its reader cannot be started: %1").arg(QString::fromLocal8Bit(std::strerror(forkErr))));
    }
    ++cache().imports;

    // Its few words on standard error, until it ends or its time is up. A wait call in place runs
    // between short slices, so the program keeps answering for the minutes a slow file may take.
    QByteArray said;
    const qint64 deadline = nowMs() + qint64(limits.seconds) * 1000;
    const qint64 slice = wait ? 50 : 100;
    bool open = true, timedOut = false;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        const qint64 left = deadline - nowMs();
        if (left <= 0 || (wait && !wait())) {
            (left <= 0 ? timedOut : givenUp) = true;
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        if (!open) {
            ::usleep(unsigned(std::min<qint64>(left, 20) * 1000));
            continue;
        }
        pollfd p {pipeFds[0], POLLIN, 0};
        if (::poll(&p, 1, int(std::min<qint64>(left, slice))) > 0) {
            char buf[1024];
            const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
            if (n > 0) {
                // libmdb writes its own warnings first: the reader's reason is the last line.
                said.append(buf, qsizetype(n));
                if (said.size() > 8192)
                    said = said.right(4096);
            }
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                open = false;
        }
    }
    // What it wrote just before it ended is still in the pipe.
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    for (char buf[1024]; said.size() < 65536;) {
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        said.append(buf, qsizetype(n));
    }
    ::close(pipeFds[0]);
    const QString words = QString::fromUtf8(said).trimmed().section(u'\n', -1).trimmed();
    if (!timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return snapshot;
    ::close(snapshot);
    if (givenUp)
        raiseUnreadable(file, QStringLiteral("its reading was stopped, as the program is ending"));
    if (timedOut || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU))
        raiseUnreadable(file, QStringLiteral("reading it took longer than %1 seconds").arg(limits.seconds));
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)
        raiseUnreadable(file, QStringLiteral("its snapshot would be larger than %1 MB").arg(limits.memoryBytes >> 20));
    if (WIFSIGNALED(status))
        raiseUnreadable(file, QStringLiteral("its reader stopped on it (%1): the file is damaged, or needs more than %2 MB")
                                  .arg(QString::fromLocal8Bit(sigabbrev_np(WTERMSIG(status)) ? sigabbrev_np(WTERMSIG(status)) : "signal"))
                                  .arg(limits.memoryBytes >> 20));
    if (WEXITSTATUS(status) == kReaderUnreadable || (WEXITSTATUS(status) == kReaderFailed && !words.isEmpty()))
        raiseUnreadable(file, words.isEmpty() ? QStringLiteral("it is damaged") : words);
    raiseUnreadable(file, QStringLiteral("its reader ended unexpectedly (exit code %1)").arg(WEXITSTATUS(status)));
}

// Only reading statements reach the snapshot: anything else fails when it is prepared.

int readOnlyAuthorizer(void*, int action, const char* arg1, const char* arg2, const char*, const char*)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    case SQLITE_PRAGMA: return arg2 ? SQLITE_DENY : SQLITE_OK; // reading a pragma, never setting one
    default: (void)arg1; return SQLITE_DENY;
    }
}

class LegacyEngine final : public Engine {
public:
    LegacyEngine(QString file, std::shared_ptr<Snapshot> snapshot, std::unique_ptr<Engine> inner)
        : m_file(std::move(file)), m_snapshot(std::move(snapshot)), m_inner(std::move(inner))
    {
    }
    ~LegacyEngine() override { close(); }

    std::shared_ptr<StatementState> prepare(const QString& sql, const StoredQuery* query,
                                            std::span<const DataType> paramTypes) override
    {
        try {
            return m_inner->prepare(sql, query, paramTypes);
        } catch (const com::ComError& e) {
            rethrow(e);
        }
    }
    std::shared_ptr<StatementState> executeScript(const QString& sql, int64_t& affected) override
    {
        try {
            return m_inner->executeScript(sql, affected);
        } catch (const com::ComError& e) {
            rethrow(e);
        }
    }
    com::Variant insertRow(const QString&, const std::vector<QString>&, const std::vector<com::Variant>&,
                           const std::vector<DataType>&, const QString&) override
    {
        refuse();
    }
    void requireWritable() const override { refuse(); }
    void begin() override { m_inner->begin(); }
    void commit() override { m_inner->commit(); }
    void rollback() override { m_inner->rollback(); }
    bool inTransaction() const override { return m_inner && m_inner->inTransaction(); }
    void close() override
    {
        dropCache();
        if (m_inner)
            m_inner->close();
    }
    bool isPostgres() const override { return false; }

private:
    [[noreturn]] void refuse() const
    {
        raiseAdo(AdoError::NotUpdatable, QStringLiteral("The database %1 is a database of an earlier release: it is "
                                                        "only read here until it is converted.")
                                             .arg(m_file));
    }
    [[noreturn]] void rethrow(const com::ComError& e) const
    {
        const int primary = e.number() & 0xff;
        if (e.source() == QStringLiteral("SQLCipher") && (primary == SQLITE_AUTH || primary == SQLITE_READONLY))
            refuse();
        throw e;
    }

    QString m_file;
    std::shared_ptr<Snapshot> m_snapshot; // kept while the connection is open
    std::unique_ptr<Engine> m_inner;
};


std::shared_ptr<Snapshot> snapshotOf(const QString& file)
{
    FileStamp stamp;
    if (!stampOf(file, stamp))
        raiseUnreadable(file, QStringLiteral("it cannot be found"));
    const QString key = QFileInfo(file).canonicalFilePath();
    SnapshotCache& c = cache();
    if (auto it = c.byFile.find(key); it != c.byFile.end() && it->second.stamp == stamp)
        return it->second.snapshot;
    if (auto it = c.refused.find(key); it != c.refused.end() && it->second.stamp == stamp)
        throw it->second.error;
    qCInfo(lcAdo).noquote() << "Reading the database of an earlier release" << file << "into a snapshot";
    auto snapshot = std::make_shared<Snapshot>();
    bool givenUp = false;
    try {
        snapshot->fd = runReader(file, givenUp);
    } catch (const com::ComError& e) {
        if (!givenUp)
            c.refused.insert_or_assign(key, SnapshotCache::Refusal{stamp, e});
        throw;
    }
    c.refused.erase(key);
    // A snapshot of an older state of the file goes once its last connection closes.
    c.byFile[key] = {stamp, snapshot};
    return snapshot;
}

} // namespace

bool isLegacyJetFile(const QString& path)
{
    return signatureOf(path) == kJetSignature;
}

int legacySnapshotImports()
{
    return cache().imports;
}

LegacyReaderLimits& legacyReaderLimits()
{
    static LegacyReaderLimits limits;
    return limits;
}

LegacyReaderWait setLegacyReaderWait(LegacyReaderWait wait)
{
    return std::exchange(readerWait(), std::move(wait));
}

std::unique_ptr<Engine> openFileEngine(const QString& file, const QString& key, bool readOnly)
{
    removeStaleSnapshotFolders();
    if (!file.isEmpty()) {
        struct stat st {};
        if (::stat(QFile::encodeName(file).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            throw com::ComError(kNotADatabase, QStringLiteral("SQLCipher"),
                                QStringLiteral("The file %1 is not a regular file: it is not a Pelmora database.").arg(file));
    }
    const QByteArray signature = file.isEmpty() ? QByteArray() : signatureOf(file);
    if (signature == kAceSignature)
        throw com::ComError(kNotADatabase, kJetSource,
                            QStringLiteral("The database %1 is an Access 2007 or later file (ACE), which is not read "
                                           "here; save it as an Access 2000 database (.mdb) first.")
                                .arg(file));
    if (signature != kJetSignature)
        return openSqlite(file, key, readOnly);
    std::shared_ptr<Snapshot> snapshot = snapshotOf(file);
    sqlite3* db = detail::openSqliteHandle(snapshot->path(), QString(), true);
    sqlite3_set_authorizer(db, readOnlyAuthorizer, nullptr);
    return std::make_unique<LegacyEngine>(file, std::move(snapshot), detail::adoptSqlite(db));
}

} // namespace ado
