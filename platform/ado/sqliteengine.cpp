// The file provider: an SQLCipher database keyed right after open.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include "platform/ado/adointernal.h"
#include "platform/ado/fileupgrade.h"
#include "platform/ado/sqlitekeys.h"
#include "platform/com/oledate.h"
#include "platform/win32/safefile.h"

#include <QFileInfo>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ado {
namespace {

const QString kSource = QStringLiteral("SQLCipher");

[[noreturn]] void raiseSqlite(sqlite3* db, int rc)
{
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw com::ComError(code & 0xff ? code : rc, kSource, text);
}

DataType typeFromDecl(const char* decl, int& size)
{
    size = 0;
    if (!decl)
        return DataType::adEmpty;
    const QByteArray d = QByteArray(decl).toUpper();
    if (d.contains("CHAR") || d.contains("TEXT") || d.contains("CLOB")) {
        const auto open = d.indexOf('(');
        if (open >= 0)
            size = d.mid(open + 1, d.indexOf(')') - open - 1).trimmed().toInt();
        return size ? DataType::adVarWChar : DataType::adBSTR;
    }
    if (d.contains("DATE") || d.contains("TIME"))
        return DataType::adDate;
    if (d.contains("SMALLINT"))
        return DataType::adSmallInt;
    if (d.contains("BOOL") || d == "BIT")
        return DataType::adBoolean;
    if (d.contains("INT"))
        return DataType::adInteger;
    if (d.contains("REAL") || d.contains("DOUB") || d.contains("FLOA") || d.contains("NUMERIC"))
        return DataType::adDouble;
    return DataType::adEmpty;
}

// A cell whose stored kind is not the one its column declares, or whose value the declared kind
// cannot hold: converted as the declared kind says, or refused.
[[gnu::noinline]] void readConverted(sqlite3_value* cell, DataType type, com::Variant& into)
{
    switch (sqlite3_value_type(cell)) {
    case SQLITE_NULL: into.setNull(); return;
    case SQLITE_INTEGER: {
        const sqlite3_int64 v = sqlite3_value_int64(cell);
        switch (type) {
        case DataType::adInteger:
        case DataType::adEmpty:
            if (v >= INT32_MIN && v <= INT32_MAX)
                into.setLong(static_cast<int32_t>(v));
            else if (type == DataType::adInteger)
                com::raiseVb(com::vbeOverflow, kSource);
            else
                into.setDouble(static_cast<double>(v));
            return;
        case DataType::adSmallInt:
            if (v < INT16_MIN || v > INT16_MAX)
                com::raiseVb(com::vbeOverflow, kSource);
            into.setInteger(static_cast<int16_t>(v));
            return;
        case DataType::adBoolean: into.setBool(v != 0); return;
        case DataType::adDate: into.setDate(storedDate(static_cast<double>(v))); return;
        default: into = coerce(com::Variant(static_cast<double>(v)), type); return;
        }
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_value_double(cell);
        if (type == DataType::adDate)
            into.setDate(storedDate(v));
        else if (type == DataType::adEmpty || type == DataType::adDouble)
            into.setDouble(v);
        else
            into = coerce(com::Variant(v), type);
        return;
    }
    default: {
        const auto p = reinterpret_cast<const char*>(sqlite3_value_text(cell));
        const int n = p ? sqlite3_value_bytes(cell) : 0;
        if (type == DataType::adEmpty || type == DataType::adBSTR || type == DataType::adVarWChar)
            assignUtf8(into.textSlot(), p, n);
        else
            into = coerce(com::Variant(QString::fromUtf8(p, n)), type);
        return;
    }
    }
}

// A cell read into a field's value. The usual cells (NULL, a whole number in a Long column, a
// date, a number or a text stored as its column declares) are read here, in the row's loop;
// every other goes through readConverted, which gives the same for these.
inline void readCell(sqlite3_value* cell, DataType type, com::Variant& into)
{
    switch (sqlite3_value_type(cell)) {
    case SQLITE_NULL: into.setNull(); return;
    case SQLITE_INTEGER:
        if (type == DataType::adInteger) {
            const sqlite3_int64 v = sqlite3_value_int64(cell);
            if (v >= INT32_MIN && v <= INT32_MAX) {
                into.setLong(static_cast<int32_t>(v));
                return;
            }
        }
        break;
    case SQLITE_FLOAT:
        if (type == DataType::adDate) {
            into.setDate(storedDate(sqlite3_value_double(cell)));
            return;
        }
        if (type == DataType::adDouble) {
            into.setDouble(sqlite3_value_double(cell));
            return;
        }
        break;
    case SQLITE_TEXT:
        if (type == DataType::adVarWChar || type == DataType::adBSTR) {
            const auto p = reinterpret_cast<const char*>(sqlite3_value_text(cell));
            assignUtf8(into.textSlot(), p, p ? sqlite3_value_bytes(cell) : 0);
            return;
        }
        break;
    default: break;
    }
    readConverted(cell, type, into);
}

class SqliteStatement final : public StatementState {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* st) : m_db(db), m_st(st), m_paramCount(sqlite3_bind_parameter_count(st))
    {
    }
    ~SqliteStatement() override { release(); }
    void release()
    {
        if (m_st)
            sqlite3_finalize(m_st);
        m_st = nullptr;
        dead = true;
    }

    // Binds one value as it stands (its kind is one the parameter binds as is).
    int bindValue(int at, const com::Variant& v)
    {
        switch (v.type()) {
        case com::VarType::Empty:
        case com::VarType::Null:
        case com::VarType::Missing: return sqlite3_bind_null(m_st, at);
        case com::VarType::Integer: return sqlite3_bind_int(m_st, at, v.integerValue());
        case com::VarType::Long: return sqlite3_bind_int(m_st, at, v.longValue());
        case com::VarType::Boolean: return sqlite3_bind_int(m_st, at, v.boolValue() ? -1 : 0);
        case com::VarType::Single: return sqlite3_bind_double(m_st, at, v.singleValue());
        case com::VarType::Double: return sqlite3_bind_double(m_st, at, v.doubleValue());
        case com::VarType::Date: return sqlite3_bind_double(m_st, at, roundDate(v.dateValue()));
        case com::VarType::String: {
            const QByteArray u = storableText(v.stringValue()).toUtf8();
            return sqlite3_bind_text(m_st, at, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
        }
        default: com::raiseVb(com::vbeTypeMismatch, kSource);
        }
    }

    void bind(const ArgList& args, std::span<const DataType> types)
    {
        const int count = m_paramCount;
        if (static_cast<int>(args.size()) != count)
            throw com::ComError(SQLITE_RANGE, kSource,
                                QStringLiteral("%1 values for %2 parameters").arg(args.size()).arg(count));
        for (int i = 0; i < count; ++i) {
            const DataType t = i < static_cast<int>(types.size()) ? types[size_t(i)] : DataType::adEmpty;
            const com::Variant& a = args[size_t(i)];
            // A value of the declared kind is bound where it is; only another kind is converted
            // into a value of its own.
            const int rc = bindsAsIs(a, t) ? bindValue(i + 1, a) : bindValue(i + 1, coerce(a, t));
            if (rc != SQLITE_OK)
                raiseSqlite(m_db, rc);
        }
    }

    void execute(const ArgList& args, std::span<const DataType> types) override
    {
        if (!m_done || m_pending)
            sqlite3_reset(m_st);
        bind(args, types);
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW) {
            m_pending = true;
            rowsAffected = 0;
            return;
        }
        m_pending = false;
        m_done = true;
        if (rc != SQLITE_DONE) {
            const com::ComError err(sqlite3_extended_errcode(m_db), kSource, QString::fromUtf8(sqlite3_errmsg(m_db)));
            sqlite3_reset(m_st);
            throw err;
        }
        rowsAffected = sqlite3_changes(m_db);
        sqlite3_reset(m_st);
        m_done = true;
    }

    bool next() override
    {
        if (m_pending) {
            m_pending = false;
            m_done = false;
            return true;
        }
        if (m_done)
            return false;
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        m_done = true;
        if (rc != SQLITE_DONE) {
            const com::ComError err(sqlite3_extended_errcode(m_db), kSource, QString::fromUtf8(sqlite3_errmsg(m_db)));
            sqlite3_reset(m_st);
            throw err;
        }
        sqlite3_reset(m_st);
        return false;
    }

    void read(int c, com::Variant& into) override
    {
        // One call for the cell, then plain reads of it: each sqlite3_column_* call locks the
        // connection and looks the column up again. A connection is used by one thread at a time.
        readCell(sqlite3_column_value(m_st, c), fields[size_t(c)].type, into);
    }

    void readRow(std::vector<Field>& into) override
    {
        const size_t n = into.size();
        const FieldInfo* info = fields.data();
        for (size_t i = 0; i < n; ++i)
            readCell(sqlite3_column_value(m_st, int(i)), info[i].type, valueOf(into[i]));
    }

    void finish() override
    {
        // Every run binds all parameters again, so the old values need not be cleared.
        if (m_st && !dead && (!m_done || m_pending))
            sqlite3_reset(m_st);
        m_pending = false;
        m_done = true;
    }

    sqlite3_stmt* handle() const { return m_st; }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_st;
    int m_paramCount; // fixed once prepared
    bool m_pending = false;
    bool m_done = true;
};

void describe(SqliteStatement& s, const StoredQuery* query)
{
    sqlite3_stmt* st = s.handle();
    const int n = sqlite3_column_count(st);
    s.returnsRows = n > 0;
    s.fields.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        FieldInfo& f = s.fields[size_t(i)];
        f.name = QString::fromUtf8(sqlite3_column_name(st, i));
        f.type = typeFromDecl(sqlite3_column_decltype(st, i), f.definedSize);
    }
    if (!query)
        return;
    for (int i = 0; i < n; ++i) {
        FieldInfo& f = s.fields[size_t(i)];
        const QueryColumn* decl = nullptr;
        for (const auto& c : query->columns)
            if (c.name.compare(f.name, Qt::CaseInsensitive) == 0) {
                decl = &c;
                break;
            }
        if (!decl && query->columns.size() == size_t(n))
            decl = &query->columns[size_t(i)];
        if (decl) {
            f.type = decl->type;
            f.definedSize = decl->size;
        }
    }
}

class SqliteEngine final : public Engine {
public:
    explicit SqliteEngine(sqlite3* db) : m_db(db) {}
    ~SqliteEngine() override { close(); }

    std::shared_ptr<StatementState> prepare(const QString& sql, const StoredQuery* query,
                                            std::span<const DataType>) override
    {
        const QByteArray u = sql.toUtf8();
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, u.constData(), static_cast<int>(u.size()), &st, &tail);
        if (rc != SQLITE_OK)
            raiseSqlite(m_db, rc);
        if (!st)
            throw com::ComError(SQLITE_MISUSE, kSource, QStringLiteral("empty statement"));
        auto s = std::make_shared<SqliteStatement>(m_db, st);
        describe(*s, query);
        m_live.push_back(s);
        return s;
    }

    std::shared_ptr<StatementState> executeScript(const QString& sql, int64_t& affected) override
    {
        const QByteArray u = sql.toUtf8();
        const char* p = u.constData();
        const char* end = p + u.size();
        affected = 0;
        std::shared_ptr<SqliteStatement> last;
        while (p < end) {
            sqlite3_stmt* st = nullptr;
            const char* tail = nullptr;
            const int rc = sqlite3_prepare_v2(m_db, p, static_cast<int>(end - p), &st, &tail);
            if (rc != SQLITE_OK)
                raiseSqlite(m_db, rc);
            p = tail;
            if (!st)
                continue;
            auto s = std::make_shared<SqliteStatement>(m_db, st);
            describe(*s, nullptr);
            s->execute({}, {});
            affected = s->rowsAffected;
            if (s->returnsRows) {
                if (p < end && !QByteArray(p, static_cast<int>(end - p)).trimmed().isEmpty()) {
                    s->finish();
                    continue;
                }
                m_live.push_back(s);
                last = s;
            }
        }
        return last;
    }

    com::Variant insertRow(const QString& table, const std::vector<QString>& columns,
                           const std::vector<com::Variant>& values, const std::vector<DataType>& types,
                           const QString& keyColumn) override
    {
        QString sql;
        if (columns.empty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
        } else {
            QStringList cols, marks;
            for (const auto& c : columns) {
                cols << u'"' + QString(c).replace(u'"', QStringLiteral("\"\"")) + u'"';
                marks << QStringLiteral("?");
            }
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(u','), marks.join(u','));
        }
        auto st = cached(sql, nullptr, types);
        st->execute(values, types);
        st->finish();
        if (keyColumn.isEmpty())
            return com::Variant();
        const sqlite3_int64 id = sqlite3_last_insert_rowid(m_db);
        if (id < INT32_MIN || id > INT32_MAX)
            return com::Variant(static_cast<double>(id));
        return com::Variant(static_cast<int32_t>(id));
    }

    void exec(const char* sql)
    {
        char* msg = nullptr;
        const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &msg);
        if (rc != SQLITE_OK) {
            const QString text = msg ? QString::fromUtf8(msg) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_free(msg);
            throw com::ComError(sqlite3_extended_errcode(m_db), kSource, text);
        }
    }
    // A unit of work takes the write lock at its start (waiting up to the busy timeout for another
    // client's). Begun deferred, a unit that reads and then writes while another client commits
    // could only fail: SQLite refuses at once the upgrade of a read lock that would deadlock.
    // A read-only connection never writes, so it begins deferred.
    void begin() override { exec(sqlite3_db_readonly(m_db, "main") == 1 ? "BEGIN" : "BEGIN IMMEDIATE"); }
    void commit() override { exec("COMMIT"); }
    void rollback() override
    {
        // A statement that failed hard may already have ended the transaction.
        if (!sqlite3_get_autocommit(m_db))
            exec("ROLLBACK");
    }
    bool inTransaction() const override { return m_db && !sqlite3_get_autocommit(m_db); }
    bool isPostgres() const override { return false; }

    void close() override
    {
        dropCache();
        for (auto& w : m_live)
            if (auto s = w.lock())
                s->release();
        m_live.clear();
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }

private:
    sqlite3* m_db;
    std::vector<std::weak_ptr<SqliteStatement>> m_live;
};

// Pages kept decrypted per connection (in KiB, as SQLite takes a negative cache_size): enough for
// a group's period listing to stay in memory from one unit of work to the next. The default
// cache holds 2,000 pages, so a large listing decrypted the same pages again and again.
constexpr int kCacheKiB = 64 * 1024;
// How long a statement waits for another client's lock before it fails as busy.
constexpr int kBusyTimeoutMs = 5000;

// "/proc/self/fd/<digits>": a descriptor of this process, the only link the engine follows.
bool isOwnDescriptor(const char* path)
{
    static constexpr char kPrefix[] = "/proc/self/fd/";
    if (std::strncmp(path, kPrefix, sizeof kPrefix - 1) != 0)
        return false;
    const char* p = path + sizeof kPrefix - 1;
    if (!*p)
        return false;
    for (; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// The engine's "open" for every file it opens (the database, its -journal, -wal and -shm, a
// temporary file): a database folder may be shared with other logins, and a link planted under
// one of those names must never be written through, nor a FIFO waited on. So the last part of
// the name is never followed, and only a regular file is kept; a folder opened read-only (to sync
// it), /dev/urandom (the engine's randomness) and this process's own descriptors are let through.
int guardedOpen(const char* path, int flags, int mode)
{
    const bool own = isOwnDescriptor(path);
    int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | (own ? 0 : O_NOFOLLOW), mode);
    const bool readOnly = (flags & O_ACCMODE) == O_RDONLY && !(flags & O_CREAT);
    if (fd < 0 && errno == ELOOP && readOnly) {
        // A folder reached through a link is only synced, never written.
        fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_DIRECTORY, mode);
        if (fd < 0)
            errno = ELOOP;
    }
    if (fd < 0)
        return fd;
    struct stat st {};
    const bool kept = ::fstat(fd, &st) == 0 &&
                      (S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && readOnly) ||
                       (S_ISCHR(st.st_mode) && readOnly && std::strcmp(path, "/dev/urandom") == 0));
    if (!kept) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    if (!(flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The engine's own file system resolves every link in a database's name, the last part too, and
// would open a link's target. This one resolves the folder only (so every client of a folder
// reached by several names still finds the same journal), and keeps the file's own name, which
// guardedOpen then refuses to follow.
int folderResolvedPath(sqlite3_vfs*, const char* name, int size, char* out)
{
    QByteArray path(name);
    if (!path.startsWith('/')) {
        char cwd[PATH_MAX + 1];
        if (!::getcwd(cwd, sizeof cwd))
            return SQLITE_CANTOPEN;
        path = QByteArray(cwd) + '/' + path;
    }
    const qsizetype cut = path.lastIndexOf('/');
    const QByteArray folder = cut == 0 ? QByteArray("/") : path.left(cut);
    char real[PATH_MAX + 1];
    QByteArray full = ::realpath(folder.constData(), real) ? QByteArray(real) : folder;
    if (!full.endsWith('/'))
        full += '/';
    full += path.mid(cut + 1);
    if (full.size() >= size)
        return SQLITE_CANTOPEN;
    std::memcpy(out, full.constData(), size_t(full.size()) + 1);
    return SQLITE_OK;
}

// Installed once, before the first file is opened through this layer: the guarded "open" for
// every unix file system of the engine, and the folder-resolving one as the default.
bool guardFileOpens()
{
    static const bool installed = [] {
        sqlite3_vfs* unix = sqlite3_vfs_find("unix");
        if (!unix || unix->iVersion < 3 || !unix->xSetSystemCall ||
            unix->xSetSystemCall(unix, "open", reinterpret_cast<sqlite3_syscall_ptr>(&guardedOpen)) != SQLITE_OK)
            return false;
        static sqlite3_vfs vfs = *unix; // the unix file system's own data (pAppData) stays
        vfs.zName = "pelmora-unix";
        vfs.pNext = nullptr;
        vfs.xFullPathname = folderResolvedPath;
        return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
    }();
    return installed;
}

// Opens, keys, reads once (a wrong key or a file that is not a database fails here), and sets up
// the connection: a busy timeout (before that first read, so an open during another client's
// write waits for it), the page cache, foreign keys, the Unicode collation and like().
// Key is a passphrase or SQLCipher's raw-key text.
sqlite3* openKeyed(const QString& file, const QByteArray& key, int flags)
{
    sqlite3* db = nullptr;
    const QByteArray path = QFileInfo(file).filePath().toUtf8();
    // SQLite would wait for good on a FIFO named as the database; only a regular file (or none,
    // for a new database) is opened.
    struct stat st {};
    if (::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        throw com::ComError(SQLITE_NOTADB, kSource,
                            QStringLiteral("The file %1 is not a regular file: it is not a Pelmora database.").arg(file));
    if (!guardFileOpens())
        throw com::ComError(SQLITE_CANTOPEN, kSource, QStringLiteral("The engine's file opening cannot be guarded."));
    int rc = sqlite3_open_v2(path.constData(), &db, flags, detail::vfsFor(path));
    auto fail = [&](int code) {
        const int number = db ? sqlite3_extended_errcode(db) : code;
        QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
        if (db)
            sqlite3_close_v2(db);
        // The engine does not say which file it refused; the user must know which one to look at.
        if ((number & 0xff) == SQLITE_NOTADB || (number & 0xff) == SQLITE_CANTOPEN)
            text += QStringLiteral(": ") + file;
        throw com::ComError(number, kSource, text);
    };
    if (rc != SQLITE_OK)
        fail(rc);
    if (!key.isEmpty()) {
        rc = sqlite3_key(db, key.constData(), static_cast<int>(key.size()));
        if (rc != SQLITE_OK)
            fail(rc);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    static const QByteArray setup = "SELECT count(*) FROM sqlite_master; PRAGMA foreign_keys = ON; PRAGMA cache_size = " +
                                    QByteArray::number(-kCacheKiB) + ";";
    rc = sqlite3_exec(db, setup.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    rc = registerSqliteUnicode(db);
    if (rc != SQLITE_OK)
        fail(rc);
    return db;
}

sqlite3* openHandle(const QString& file, const QString& key, int flags)
{
    // An existing keyed file opens with the key this process derived for it before.
    if (!key.isEmpty() && !(flags & SQLITE_OPEN_CREATE)) {
        if (const auto raw = sqlitekeys::rawKeyFor(file, key)) {
            try {
                return openKeyed(file, *raw, flags);
            } catch (const com::ComError& e) {
                if ((e.number() & 0xff) != SQLITE_NOTADB)
                    throw;
                sqlitekeys::rawKeyRefused(file, key);
            }
        }
    }
    return openKeyed(file, key.toUtf8(), flags);
}

std::vector<FileUpgrade>& upgrades()
{
    static std::vector<FileUpgrade> list;
    return list;
}

// Whether a statement gives a row.
bool hasRow(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &st, nullptr) != SQLITE_OK)
        raiseSqlite(db, sqlite3_errcode(db));
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        raiseSqlite(db, rc);
    return rc == SQLITE_ROW;
}

void execAll(sqlite3* db, const QByteArray& sql)
{
    char* msg = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        const QString text = msg ? QString::fromUtf8(msg) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(msg);
        throw com::ComError(sqlite3_extended_errcode(db), kSource, text);
    }
}

// An index an upgrade made has no planner statistics. In a file that holds some, the planner
// would take the new index to find ten rows per key against the measured ones of the others, and
// might prefer it where it is the worse choice; the new indexes are measured too. A file without
// statistics is left without (the planner then weighs every index alike).
void analyseNewIndexes(sqlite3* db)
{
    if (!hasRow(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_stat1'")))
        return;
    sqlite3_stmt* st = nullptr;
    const char* missing = R"(SELECT m.name FROM sqlite_master AS m
WHERE m.type = 'index' AND m.sql IS NOT NULL AND NOT EXISTS (SELECT 1 FROM sqlite_stat1 AS s WHERE s.idx = m.name))";
    if (sqlite3_prepare_v2(db, missing, -1, &st, nullptr) != SQLITE_OK)
        raiseSqlite(db, sqlite3_errcode(db));
    QByteArray sql;
    while (sqlite3_step(st) == SQLITE_ROW)
        sql += "ANALYZE \"" +
               QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).replace('"', "\"\"") + "\";\n";
    sqlite3_finalize(st);
    if (!sql.isEmpty())
        execAll(db, sql);
}

// Brings a file made by an earlier build up to date. Another client may be doing the same: the
// probe is asked again under the write lock. A failure leaves the file as it was.
void runFileUpgrades(sqlite3* db, const QString& file)
{
    for (const FileUpgrade& u : upgrades()) {
        try {
            if (hasRow(db, u.probe))
                continue;
            execAll(db, "BEGIN IMMEDIATE");
            try {
                if (!hasRow(db, u.probe)) {
                    execAll(db, u.statements.toUtf8());
                    analyseNewIndexes(db);
                }
                execAll(db, "COMMIT");
            } catch (...) {
                if (!sqlite3_get_autocommit(db))
                    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        } catch (const com::ComError& e) {
            qCWarning(lcAdo).noquote() << "The upgrade" << u.name << "of" << file << "was not applied:" << e.number()
                                       << e.description();
        }
    }
}

} // namespace

void addFileUpgrade(FileUpgrade upgrade)
{
    for (auto& u : upgrades()) {
        if (u.name == upgrade.name) {
            u = std::move(upgrade);
            return;
        }
    }
    upgrades().push_back(std::move(upgrade));
}

std::vector<FileUpgrade> fileUpgrades()
{
    return upgrades();
}

std::unique_ptr<Engine> openSqlite(const QString& file, const QString& key, bool readOnly)
{
    if (file.isEmpty())
        throw com::ComError(SQLITE_CANTOPEN, kSource, QStringLiteral("no database file given (Data Source)"));
    // SQLite takes an empty file for a new database; given as an existing one, it is none.
    const QFileInfo info(file);
    if (info.isFile() && info.size() == 0)
        throw com::ComError(SQLITE_NOTADB, kSource,
                            QStringLiteral("The file %1 is empty: it is not a Pelmora database.").arg(file));
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    sqlite3* db = openHandle(file, key, flags);
    if (!readOnly)
        runFileUpgrades(db, file);
    return std::make_unique<SqliteEngine>(db);
}

namespace detail {
const char* vfsFor(const QByteArray& path)
{
    static constexpr char kName[] = "pelmora-fd";
    if (!path.startsWith("/proc/self/fd/"))
        return nullptr;
    guardFileOpens();
    static const bool registered = [] {
        sqlite3_vfs* base = sqlite3_vfs_find("unix");
        if (!base)
            return false;
        static sqlite3_vfs vfs = *base; // the unix file system's own data (pAppData) stays
        vfs.zName = kName;
        vfs.pNext = nullptr;
        vfs.xFullPathname = [](sqlite3_vfs*, const char* name, int size, char* out) {
            if (int(std::strlen(name)) >= size)
                return SQLITE_CANTOPEN;
            std::strcpy(out, name);
            return SQLITE_OK;
        };
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    }();
    // Without it the open must fail, never land on a file named after the link.
    return registered ? kName : "pelmora-fd-unavailable";
}

int openRegularFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

sqlite3* openSqliteHandle(const QString& file, const QString& key, bool readOnly)
{
    return openHandle(file, key, (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX);
}

std::unique_ptr<Engine> adoptSqlite(sqlite3* db)
{
    return std::make_unique<SqliteEngine>(db);
}
} // namespace detail

void createDatabaseFile(const QString& path, const QString& key)
{
    // Made new here (never through a link, with its folder's mode: group-writable in a folder
    // that a group shares, whatever the umask); the engine then only writes into it, and gives
    // its journals the file's mode.
    const QByteArray name = QFile::encodeName(path);
    const int made = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (made < 0 && errno == EEXIST)
        raiseAdo(AdoError::InvalidArgument, QStringLiteral("The database file already exists."));
    if (made < 0)
        throw com::ComError(SQLITE_CANTOPEN, kSource,
                            QStringLiteral("The file %1 cannot be made: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    (void)::fchmod(made, win32::newFileMode(win32::folderOfPath(path)));
    ::close(made);
    sqlite3* db = nullptr;
    try {
        db = openHandle(path, key, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    } catch (...) {
        ::unlink(name.constData());
        throw;
    }
    // Writing the header makes the file a keyed database even while it has no table.
    char* msg = nullptr;
    const int rc = sqlite3_exec(db, "PRAGMA user_version = 0; CREATE TABLE t_init_(x); DROP TABLE t_init_;", nullptr,
                                nullptr, &msg);
    if (rc != SQLITE_OK) {
        const com::ComError err(sqlite3_extended_errcode(db), kSource, QString::fromUtf8(msg ? msg : ""));
        sqlite3_free(msg);
        sqlite3_close_v2(db);
        throw err;
    }
    sqlite3_close_v2(db);
}

} // namespace ado
