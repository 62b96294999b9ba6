// Whole-file operations of the file engine: a copy under an exclusive lock, and a restore
// through the online backup. Other clients keep their file handles: nothing here renames
// or unlinks the live database, because on this platform they would go on writing into a file
// that no longer has its name.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include "platform/ado/adointernal.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ado {
namespace {

const QString kSource = QStringLiteral("SQLCipher");

[[noreturn]] void raiseHandle(sqlite3* db, int rc)
{
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw com::ComError(code & 0xff ? code : rc, kSource, text);
}

void exec(sqlite3* db, const char* sql)
{
    char* msg = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(db);
        const QString text = QString::fromUtf8(msg ? msg : sqlite3_errstr(rc));
        sqlite3_free(msg);
        throw com::ComError(code & 0xff ? code : rc, kSource, text);
    }
}

bool isDescriptorPath(const QString& path)
{
    return path.startsWith(QLatin1String("/proc/self/fd/"));
}

// The copy's file, open for writing: a new file (3001 when the name exists: a copy never lands on
// another file), or, named "/proc/self/fd/N", the empty regular file its caller made and keeps.
int openCopyTarget(const QString& dest)
{
    const QByteArray path = QFile::encodeName(dest);
    if (isDescriptorPath(dest)) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        raiseAdo(AdoError::InvalidArgument, QStringLiteral("The copy's file %1 is not an empty file.").arg(dest));
    }
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0)
        return fd;
    if (errno == EEXIST)
        raiseAdo(AdoError::InvalidArgument, QStringLiteral("The database file already exists."));
    throw com::ComError(SQLITE_CANTOPEN, kSource,
                        QStringLiteral("The file %1 cannot be made: %2").arg(dest, QString::fromLocal8Bit(std::strerror(errno))));
}

// Takes back a copy that failed: a file this made goes, the caller's own is emptied.
void discardCopy(const QString& dest, int& fd)
{
    if (fd < 0)
        return;
    if (isDescriptorPath(dest))
        (void)::ftruncate(fd, 0);
    ::close(fd);
    fd = -1;
    if (!isDescriptorPath(dest))
        QFile::remove(dest);
}

[[noreturn]] void raiseWrite(const QString& what)
{
    throw com::ComError(SQLITE_IOERR, kSource,
                        QStringLiteral("The copy %1 cannot be written: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno))));
}

// The descriptor of SQLite's own handle of a file the unix VFS (or ours built on it) opened: its
// file object begins with the methods, the VFS, the inode record and the descriptor (os_unix.c,
// laid out so since 2009). Taken only when it names a regular file of the handle's size; -1
// otherwise. A second descriptor of our own is no substitute: closing it would drop every lock
// this process holds on the file.
int descriptorOf(sqlite3* db, sqlite3_file* file, sqlite3_int64 size)
{
    struct UnixFileHead {
        const sqlite3_io_methods* methods;
        sqlite3_vfs* vfs;
        void* inode;
        int fd;
    };
    sqlite3_vfs* vfs = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK || !vfs || !vfs->zName)
        return -1;
    const QByteArray name(vfs->zName);
    if (name != "unix" && name != "pelmora-fd")
        return -1;
    const auto* head = reinterpret_cast<const UnixFileHead*>(file);
    struct stat st {};
    if (head->vfs != vfs || head->fd < 0 || ::fstat(head->fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != size)
        return -1;
    return head->fd;
}

// Copies by the kernel from SQLite's descriptor at the given offsets (its own file position is
// left alone); false when this file system does not copy so, before anything was written.
bool kernelCopy(int in, int out, sqlite3_int64 size, const QString& dest)
{
    loff_t from = 0, to = 0;
    while (from < size) {
        const ssize_t n = ::copy_file_range(in, &from, out, &to, static_cast<size_t>(size - from), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && from == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            return false;
        if (n <= 0)
            raiseWrite(dest);
    }
    return true;
}

// Copies the live file as it lies on disk, its pages still encrypted under the same key, while
// this connection holds the exclusive lock (taken after any hot journal was rolled back, so the
// file holds exactly the last commit). The pages are neither decrypted nor encrypted again, and
// no journal is written: a copy cut short is discarded. The kernel copies from SQLite's own
// descriptor where it can; otherwise the file is read through SQLite's handle. The copy is
// synced before it counts.
void copyLiveFile(sqlite3* db, int out, const QString& dest)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        throw com::ComError(SQLITE_IOERR, kSource, QStringLiteral("The database file is not open."));
    sqlite3_int64 size = 0;
    int rc = file->pMethods->xFileSize(file, &size);
    if (rc != SQLITE_OK)
        raiseHandle(db, rc);
    const int in = descriptorOf(db, file, size);
    if (in < 0 || !kernelCopy(in, out, size, dest)) {
        constexpr sqlite3_int64 kChunk = 4 << 20;
        std::vector<char> buffer(static_cast<size_t>(std::min(size, kChunk)));
        for (sqlite3_int64 at = 0; at < size;) {
            const int n = static_cast<int>(std::min(size - at, kChunk));
            rc = file->pMethods->xRead(file, buffer.data(), n, at);
            if (rc != SQLITE_OK)
                raiseHandle(db, rc);
            for (int done = 0; done < n;) {
                const ssize_t w = ::pwrite(out, buffer.data() + done, static_cast<size_t>(n - done), at + done);
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    raiseWrite(dest);
                done += static_cast<int>(w);
            }
            at += n;
        }
    }
    if (::fsync(out) != 0)
        raiseWrite(dest);
}

// BEGIN EXCLUSIVE: false when another connection keeps its lock past the busy timeout.
bool beginExclusive(sqlite3* db)
{
    try {
        exec(db, "BEGIN EXCLUSIVE");
        return true;
    } catch (const com::ComError& e) {
        if (isBusyError(e))
            return false;
        throw;
    }
}

// Closes the handle, ending any transaction it still has (a rollback).
void closeHandle(sqlite3*& db)
{
    if (!db)
        return;
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    db = nullptr;
}

// Opens the live file; false when it is so busy that even the first read times out.
bool openLive(const QString& file, const QString& key, int busyTimeoutMs, sqlite3*& db)
{
    try {
        db = detail::openSqliteHandle(file, key, false);
    } catch (const com::ComError& e) {
        if (isBusyError(e))
            return false;
        throw;
    }
    sqlite3_busy_timeout(db, busyTimeoutMs);
    return true;
}

} // namespace

bool isBusyError(const com::ComError& e)
{
    return e.source() == kSource && (e.number() & 0xff) == SQLITE_BUSY;
}

bool compactDatabaseFile(const QString& source, const QString& dest, const QString& key, int busyTimeoutMs)
{
    int out = openCopyTarget(dest);
    sqlite3* db = nullptr;
    try {
        if (!openLive(source, key, busyTimeoutMs, db) || !beginExclusive(db)) {
            closeHandle(db);
            discardCopy(dest, out);
            return false;
        }
        copyLiveFile(db, out, dest);
        exec(db, "COMMIT");
        closeHandle(db);
        if (::close(out) != 0) {
            out = -1;
            raiseWrite(dest);
        }
    } catch (...) {
        closeHandle(db);
        if (out >= 0)
            discardCopy(dest, out);
        else if (!isDescriptorPath(dest))
            QFile::remove(dest);
        throw;
    }
    return true;
}

bool restoreDatabaseFile(const QString& source, const QString& target, const QString& key, const QString& setAside,
                         int busyTimeoutMs)
{
    if (!setAside.isEmpty() && !isDescriptorPath(setAside) && QFileInfo::exists(setAside))
        raiseAdo(AdoError::InvalidArgument, QStringLiteral("The file %1 exists already.").arg(setAside));
    // The backup is read first: one that is not a database, or has another key, changes nothing.
    sqlite3* src = detail::openSqliteHandle(source, key, true);
    sqlite3* db = nullptr;
    bool madeSetAside = false;
    int aside = -1;
    try {
        if (!openLive(target, key, busyTimeoutMs, db)) {
            closeHandle(src);
            return false;
        }
        if (!setAside.isEmpty()) {
            aside = openCopyTarget(setAside);
            madeSetAside = true;
        }
        // Exclusive locking mode keeps the lock after COMMIT, so no other client writes between
        // the set-aside copy and the restore.
        exec(db, "PRAGMA locking_mode = EXCLUSIVE");
        if (!beginExclusive(db)) {
            closeHandle(db);
            closeHandle(src);
            discardCopy(setAside, aside);
            return false;
        }
        if (madeSetAside) {
            copyLiveFile(db, aside, setAside);
            const int closing = aside;
            aside = -1;
            if (::close(closing) != 0)
                raiseWrite(setAside);
        }
        exec(db, "COMMIT");
        // One step: the whole copy in one write transaction on the target, undone on failure.
        sqlite3_backup* backup = sqlite3_backup_init(db, "main", src, "main");
        if (!backup)
            raiseHandle(db, SQLITE_ERROR);
        const int rc = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE)
            raiseHandle(db, rc);
        exec(db, "PRAGMA locking_mode = NORMAL");
        closeHandle(db);
        closeHandle(src);
    } catch (...) {
        closeHandle(db);
        closeHandle(src);
        if (aside >= 0)
            discardCopy(setAside, aside);
        else if (madeSetAside && !isDescriptorPath(setAside))
            QFile::remove(setAside);
        throw;
    }
    return true;
}

} // namespace ado
