// Whole-file operations of the file engine: a compacted copy under an exclusive lock, and a
// restore through the online backup. Other clients keep their file handles: nothing here renames
// or unlinks the live database, because on this platform they would go on writing into a file
// that no longer has its name.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include "platform/ado/adointernal.h"

#include <QFile>
#include <QFileInfo>

namespace ado {
namespace {

const QString kSource = QStringLiteral("SQLCipher");
const char* const kCopySchema = "pelmora_copy";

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

int readInt(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        raiseHandle(db, SQLITE_ERROR);
    const int rc = sqlite3_step(st);
    const int value = rc == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        raiseHandle(db, rc);
    return value;
}

// The file and its key are bound, never spliced into the statement.
void attachCopy(sqlite3* db, const QString& file, const QString& key)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QByteArray("ATTACH DATABASE ?1 AS ") + kCopySchema + " KEY ?2";
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        raiseHandle(db, SQLITE_ERROR);
    const QByteArray f = QFileInfo(file).filePath().toUtf8();
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(st, 1, f.constData(), static_cast<int>(f.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, k.constData(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        raiseHandle(db, rc);
}

// Copies main into the attached copy, AutoNumber counters and schema version included.
void exportToCopy(sqlite3* db)
{
    exec(db, "SELECT sqlcipher_export('pelmora_copy')");
    const QByteArray version =
        "PRAGMA pelmora_copy.user_version = " + QByteArray::number(readInt(db, "PRAGMA main.user_version"));
    exec(db, version.constData());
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

// The copy written into an empty file its caller made and keeps open, named "/proc/self/fd/N":
// the online backup under the live file's exclusive lock, with no journal beside the copy (one
// cut short is discarded by its caller).
bool copyIntoOpenFile(const QString& source, const QString& dest, const QString& key, int busyTimeoutMs)
{
    sqlite3* db = nullptr;
    sqlite3* out = nullptr;
    try {
        if (!openLive(source, key, busyTimeoutMs, db))
            return false;
        // Exclusive locking mode keeps the lock after COMMIT, so no client writes during the copy.
        exec(db, "PRAGMA locking_mode = EXCLUSIVE");
        if (!beginExclusive(db)) {
            closeHandle(db);
            return false;
        }
        exec(db, "COMMIT");
        out = detail::openSqliteHandle(dest, key, false);
        exec(out, "PRAGMA journal_mode = OFF");
        sqlite3_backup* backup = sqlite3_backup_init(out, "main", db, "main");
        if (!backup)
            raiseHandle(out, SQLITE_ERROR);
        const int rc = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE)
            raiseHandle(out, rc);
        closeHandle(out);
        closeHandle(db);
    } catch (...) {
        closeHandle(out);
        closeHandle(db);
        throw;
    }
    return true;
}

} // namespace

bool isBusyError(const com::ComError& e)
{
    return e.source() == kSource && (e.number() & 0xff) == SQLITE_BUSY;
}

bool compactDatabaseFile(const QString& source, const QString& dest, const QString& key, int busyTimeoutMs)
{
    if (dest.startsWith(QLatin1String("/proc/self/fd/")))
        return copyIntoOpenFile(source, dest, key, busyTimeoutMs);
    createDatabaseFile(dest, key); // 3001 when it exists: a copy never lands on another file
    sqlite3* db = nullptr;
    try {
        if (!openLive(source, key, busyTimeoutMs, db)) {
            QFile::remove(dest);
            return false;
        }
        attachCopy(db, dest, key);
        if (!beginExclusive(db)) {
            closeHandle(db);
            QFile::remove(dest);
            return false;
        }
        exportToCopy(db);
        exec(db, "COMMIT");
        exec(db, "DETACH DATABASE pelmora_copy");
        closeHandle(db);
    } catch (...) {
        closeHandle(db);
        QFile::remove(dest);
        throw;
    }
    return true;
}

bool restoreDatabaseFile(const QString& source, const QString& target, const QString& key, const QString& setAside,
                         int busyTimeoutMs)
{
    if (!setAside.isEmpty() && QFileInfo::exists(setAside))
        raiseAdo(AdoError::InvalidArgument, QStringLiteral("The file %1 exists already.").arg(setAside));
    // The backup is read first: one that is not a database, or has another key, changes nothing.
    sqlite3* src = detail::openSqliteHandle(source, key, true);
    sqlite3* db = nullptr;
    bool madeSetAside = false;
    try {
        if (!openLive(target, key, busyTimeoutMs, db)) {
            closeHandle(src);
            return false;
        }
        if (!setAside.isEmpty()) {
            createDatabaseFile(setAside, key);
            madeSetAside = true;
            attachCopy(db, setAside, key);
        }
        // Exclusive locking mode keeps the lock after COMMIT, so no other client writes between
        // the set-aside copy and the restore.
        exec(db, "PRAGMA locking_mode = EXCLUSIVE");
        if (!beginExclusive(db)) {
            closeHandle(db);
            closeHandle(src);
            if (madeSetAside)
                QFile::remove(setAside);
            return false;
        }
        if (madeSetAside)
            exportToCopy(db);
        exec(db, "COMMIT");
        if (madeSetAside)
            exec(db, "DETACH DATABASE pelmora_copy");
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
        if (madeSetAside)
            QFile::remove(setAside);
        throw;
    }
    return true;
}

} // namespace ado
