// Databases of earlier releases: a Jet file read once through libmdb into a read-only SQLite
// snapshot, on which the file engine then runs.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

// mdbtools.h includes these inside its extern "C" block; glib's own headers must come first.
#include <glib.h>
#include <iconv.h>
#include <mdbtools.h>

#include "platform/ado/adointernal.h"
#include "platform/ado/legacy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <map>
#include <sys/stat.h>

namespace ado {

namespace {

const QString kJetSource = QStringLiteral("Jet");
constexpr int kNotADatabase = 26; // the file engine's "file is not a database"
constexpr int kSignatureAt = 4;
const QByteArray kJetSignature("Standard Jet DB\0", 16);
const QByteArray kAceSignature("Standard ACE DB\0", 16);
constexpr int kSystemFlags = int(0x80000002u);
constexpr int kMaxBoundValues = 999; // the most parameters one SQLite statement takes

[[noreturn]] void raiseUnreadable(const QString& file, const QString& why)
{
    throw com::ComError(kNotADatabase, kJetSource,
                        QStringLiteral("The database %1 of an earlier release cannot be read: %2").arg(file, why));
}

QByteArray signatureOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray head = f.read(kSignatureAt + 16);
    return head.size() == kSignatureAt + 16 ? head.mid(kSignatureAt) : QByteArray();
}

// --- The snapshot cache ---------------------------------------------------------------------

struct Snapshot {
    QString path;
    ~Snapshot()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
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
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    out.size = st.st_size;
    out.mtimeSec = st.st_mtim.tv_sec;
    out.mtimeNsec = st.st_mtim.tv_nsec;
    out.inode = st.st_ino;
    out.device = st.st_dev;
    return true;
}

// One per process. The folder (mode 0700) goes with the process: its destructor runs at exit.
struct SnapshotCache {
    struct Entry {
        FileStamp stamp;
        std::shared_ptr<Snapshot> snapshot;
    };
    std::unique_ptr<QTemporaryDir> folder;
    std::map<QString, Entry> byFile;
    int imports = 0;
    int serial = 0;

    ~SnapshotCache()
    {
        byFile.clear();
        folder.reset();
    }

    QString newPath()
    {
        if (!folder) {
            folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pelmora-legacy-XXXXXX"));
            if (!folder->isValid())
                throw com::ComError(kNotADatabase, kJetSource,
                                    QStringLiteral("No folder for snapshots of earlier releases: %1")
                                        .arg(folder->errorString()));
            QFile::setPermissions(folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        return folder->filePath(QStringLiteral("snapshot-%1.db").arg(++serial));
    }
};

SnapshotCache& cache()
{
    static SnapshotCache c;
    return c;
}

// --- Reading the Jet file -------------------------------------------------------------------

struct MdbCloser {
    void operator()(MdbHandle* h) const { mdb_close(h); }
};
struct TableCloser {
    void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};
struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtCloser {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

QString quoted(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString columnDecl(const MdbHandle* mdb, const MdbColumn* col)
{
    switch (col->col_type) {
    case MDB_TEXT: {
        const int chars = mdb->f->jet_version == MDB_VER_JET3 ? col->col_size : col->col_size / 2;
        return QStringLiteral("VARCHAR(%1) COLLATE NOCASE_U").arg(std::max(chars, 1));
    }
    case MDB_MEMO: return QStringLiteral("TEXT COLLATE NOCASE_U");
    case MDB_LONGINT: return QStringLiteral("INTEGER");
    case MDB_INT:
    case MDB_BYTE: return QStringLiteral("SMALLINT");
    case MDB_BOOL: return QStringLiteral("BOOLEAN");
    case MDB_DATETIME: return QStringLiteral("DATETIME");
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_MONEY: return QStringLiteral("DOUBLE");
    default: return QStringLiteral("BLOB");
    }
}

class Importer {
public:
    Importer(const QString& file, MdbHandle* mdb, sqlite3* db, qint64 pages)
        : m_file(file), m_mdb(mdb), m_db(db), m_pages(pages)
    {
    }

    void table(MdbCatalogEntry* entry)
    {
        const QString name = QString::fromUtf8(entry->object_name);
        if (entry->table_pg < 3 || qint64(entry->table_pg) >= m_pages)
            raiseUnreadable(m_file, QStringLiteral("the definition of table %1 lies outside the file").arg(name));
        std::unique_ptr<MdbTableDef, TableCloser> table(mdb_read_table(entry));
        if (!table || !mdb_read_columns(table.get()))
            raiseUnreadable(m_file, QStringLiteral("the definition of table %1 is damaged").arg(name));
        checkUsageMap(*table, name);
        const unsigned cols = table->num_cols;
        QStringList decls, marks;
        for (unsigned i = 0; i < cols; ++i) {
            const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i));
            decls << quoted(QString::fromUtf8(col->name)) + u' ' + columnDecl(m_mdb, col);
            marks << QStringLiteral("?");
        }
        exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(name), decls.join(QStringLiteral(", "))));
        // Rows go in batches of one page's rows: one statement of many rows costs far less than
        // as many statements. Pages mostly hold the same number of rows, so few texts are made.
        const int most = std::max(1, kMaxBoundValues / int(std::max(cols, 1u)));
        const QString tuple = u'(' + marks.join(u',') + u')';
        std::map<int, std::unique_ptr<sqlite3_stmt, StmtCloser>> statements;
        auto statementFor = [&](int rows) {
            auto& st = statements[rows];
            if (!st) {
                QStringList tuples;
                for (int i = 0; i < rows; ++i)
                    tuples << tuple;
                sqlite3_stmt* raw = nullptr;
                const QByteArray insert =
                    QStringLiteral("INSERT INTO %1 VALUES %2").arg(quoted(name), tuples.join(u',')).toUtf8();
                if (sqlite3_prepare_v2(m_db, insert.constData(), -1, &raw, nullptr) != SQLITE_OK)
                    snapshotFailed();
                st.reset(raw);
            }
            return st.get();
        };

        std::vector<MdbField> fields(std::max(cols, 1u));
        std::vector<std::pair<int, size_t>> live;
        mdb_rewind_table(table.get());
        while (mdb_read_next_dpg(table.get())) {
            const int rows = mdb_get_int16(m_mdb->pg_buf, m_mdb->fmt->row_count_offset);
            live.clear();
            for (int r = 0; r < rows; ++r) {
                int start = 0;
                size_t size = 0;
                if (mdb_find_row(m_mdb, r, &start, &size) != 0 || size == 0)
                    continue;
                if (start & 0x4000) // deleted
                    continue;
                live.emplace_back(start & 0x1fff, size);
            }
            for (size_t first = 0; first < live.size(); first += size_t(most)) {
                const int chunk = int(std::min(live.size() - first, size_t(most)));
                sqlite3_stmt* st = statementFor(chunk);
                for (int k = 0; k < chunk; ++k) {
                    const auto [start, size] = live[first + size_t(k)];
                    if (mdb_crack_row(table.get(), start, size, fields.data()) < 0)
                        raiseUnreadable(m_file, QStringLiteral("a row of table %1 is damaged").arg(name));
                    for (unsigned i = 0; i < cols; ++i)
                        bind(st, k * int(cols) + int(i) + 1,
                             static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i)), fields[i], name);
                }
                if (sqlite3_step(st) != SQLITE_DONE)
                    snapshotFailed();
                sqlite3_reset(st);
            }
        }
    }

    // The catalog's own pages must lie in the file, or tables would go missing without a word.
    void catalog()
    {
        MdbCatalogEntry entry {};
        entry.mdb = m_mdb;
        entry.object_type = MDB_TABLE;
        entry.table_pg = 2;
        std::strcpy(entry.object_name, "MSysObjects");
        std::unique_ptr<MdbTableDef, TableCloser> table(mdb_read_table(&entry));
        if (!table)
            raiseUnreadable(m_file, QStringLiteral("its catalog is damaged"));
        checkUsageMap(*table, QStringLiteral("MSysObjects"));
    }

    void exec(const QString& sql)
    {
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            snapshotFailed();
    }

private:
    [[noreturn]] void snapshotFailed()
    {
        throw com::ComError(sqlite3_extended_errcode(m_db), QStringLiteral("SQLCipher"),
                            QStringLiteral("The snapshot of %1 could not be written: %2")
                                .arg(m_file, QString::fromUtf8(sqlite3_errmsg(m_db))));
    }

    // A usage map naming a page past the file's end means the file was cut short.
    void checkUsageMap(const MdbTableDef& t, const QString& name) const
    {
        if (!t.usage_map || t.map_sz < 5)
            raiseUnreadable(m_file, QStringLiteral("the usage map of table %1 is missing").arg(name));
        if (t.usage_map[0] != 0)
            return; // a map of map pages; libmdb follows it
        const qint64 first = mdb_get_int32(t.usage_map, 1);
        for (size_t i = 5; i < t.map_sz; ++i)
            for (int bit = 0; bit < 8; ++bit)
                if ((t.usage_map[i] & (1 << bit)) && first + qint64(i - 5) * 8 + bit >= m_pages)
                    raiseUnreadable(m_file, QStringLiteral("table %1 names pages past the end of the file").arg(name));
    }

    // The text as UTF-8 in m_text; returns its length.
    int text(const char* bytes, size_t size)
    {
        if (size == 0)
            return 0;
        if (size_t(m_text.size()) < size * 3 + 16)
            m_text.resize(qsizetype(size * 3 + 16));
        return std::max(mdb_unicode2ascii(m_mdb, bytes, size, m_text.data(), size_t(m_text.size())), 0);
    }

    // A memo's 12-byte head says where its text is: in the row, in one long-value row, or in a
    // chain of them (each starting with the pointer to the next).
    int memo(const unsigned char* head, int size, const QString& where)
    {
        if (size < MDB_MEMO_OVERHEAD)
            return 0;
        const uint32_t length = uint32_t(mdb_get_int32(const_cast<unsigned char*>(head), 0));
        if (length & 0x80000000u)
            return text(reinterpret_cast<const char*>(head) + MDB_MEMO_OVERHEAD, size_t(size - MDB_MEMO_OVERHEAD));
        int pgRow = int(mdb_get_int32(const_cast<unsigned char*>(head), 4));
        QByteArray bytes;
        if (length & 0x40000000u) {
            void* buf = nullptr;
            int off = 0;
            size_t len = 0;
            if (mdb_find_pg_row(m_mdb, pgRow, &buf, &off, &len) != 0)
                raiseUnreadable(m_file, QStringLiteral("the memo %1 points outside the file").arg(where));
            bytes = QByteArray(static_cast<const char*>(buf) + off, qsizetype(len));
        } else if ((length & 0xff000000u) == 0) {
            for (int hops = 0; pgRow; ++hops) {
                void* buf = nullptr;
                int off = 0;
                size_t len = 0;
                if (hops > 100000 || mdb_find_pg_row(m_mdb, pgRow, &buf, &off, &len) != 0 || len < 4)
                    raiseUnreadable(m_file, QStringLiteral("the memo %1 points outside the file").arg(where));
                bytes.append(static_cast<const char*>(buf) + off + 4, qsizetype(len - 4));
                pgRow = int(mdb_get_int32(buf, off));
            }
            bytes.truncate(qsizetype(length));
        } else {
            raiseUnreadable(m_file, QStringLiteral("the memo %1 has an unknown form").arg(where));
        }
        return text(bytes.constData(), size_t(bytes.size()));
    }

    void bind(sqlite3_stmt* st, int at, const MdbColumn* col, const MdbField& f, const QString& table)
    {
        const unsigned char* v = static_cast<const unsigned char*>(f.value);
        void* p = const_cast<unsigned char*>(v);
        if (col->col_type == MDB_BOOL) { // the value is the column's bit in the null mask
            sqlite3_bind_int(st, at, f.is_null ? 0 : -1);
            return;
        }
        if (f.is_null || !v) {
            sqlite3_bind_null(st, at);
            return;
        }
        switch (col->col_type) {
        case MDB_BYTE: sqlite3_bind_int(st, at, v[0]); return;
        case MDB_INT: sqlite3_bind_int(st, at, int16_t(mdb_get_int16(p, 0))); return;
        case MDB_LONGINT: sqlite3_bind_int(st, at, int32_t(mdb_get_int32(p, 0))); return;
        case MDB_FLOAT: sqlite3_bind_double(st, at, double(mdb_get_single(p, 0))); return;
        case MDB_DOUBLE:
        case MDB_DATETIME: sqlite3_bind_double(st, at, mdb_get_double(p, 0)); return;
        case MDB_MONEY: {
            int64_t scaled = 0;
            std::memcpy(&scaled, v, 8);
            sqlite3_bind_double(st, at, double(scaled) / 10000.0);
            return;
        }
        case MDB_TEXT:
        case MDB_MEMO: {
            const int n = col->col_type == MDB_TEXT ? text(reinterpret_cast<const char*>(v), size_t(std::max(f.siz, 0)))
                                                    : memo(v, f.siz, table + u'.' + QString::fromUtf8(col->name));
            // "" stays "": a zero-length text, never Null.
            sqlite3_bind_text(st, at, n ? m_text.constData() : "", n, SQLITE_TRANSIENT);
            return;
        }
        default: sqlite3_bind_blob(st, at, v, std::max(f.siz, 0), SQLITE_TRANSIENT); return;
        }
    }

    QString m_file;
    MdbHandle* m_mdb;
    sqlite3* m_db;
    qint64 m_pages;
    QByteArray m_text;
};

void importJet(const QString& file, const QString& snapshot)
{
    const QByteArray path = QFile::encodeName(file);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        raiseUnreadable(file, f.errorString());
    const QByteArray head = f.read(0x18);
    const qint64 size = f.size();
    f.close();
    if (head.size() < 0x18)
        raiseUnreadable(file, QStringLiteral("it is cut short"));
    const int pageSize = head[0x14] == 0 ? 2048 : 4096;
    if (size % pageSize != 0 || size < 3 * pageSize)
        raiseUnreadable(file, QStringLiteral("it is cut short"));

    std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(path.constData(), MDB_NOFLAGS));
    if (!mdb)
        raiseUnreadable(file, QStringLiteral("its header is not that of a Jet database"));
    GPtrArray* catalog = mdb_read_catalog(mdb.get(), MDB_TABLE);
    if (!catalog)
        raiseUnreadable(file, QStringLiteral("its catalog is damaged"));

    sqlite3* raw = nullptr;
    const QByteArray target = QFile::encodeName(snapshot);
    if (sqlite3_open_v2(target.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        const QString why = QString::fromUtf8(raw ? sqlite3_errmsg(raw) : "out of memory");
        sqlite3_close_v2(raw);
        throw com::ComError(SQLITE_CANTOPEN, QStringLiteral("SQLCipher"), why);
    }
    std::unique_ptr<sqlite3, SqliteCloser> db(raw);
    registerSqliteUnicode(db.get()); // the columns' collation must be known to create them
    Importer importer(file, mdb.get(), db.get(), size / pageSize);
    importer.catalog();
    importer.exec(QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
                                 "PRAGMA locking_mode = EXCLUSIVE; PRAGMA cache_size = -16384; BEGIN"));
    for (unsigned i = 0; i < catalog->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
        if (entry->object_type == MDB_TABLE && !(entry->flags & kSystemFlags))
            importer.table(entry);
    }
    importer.exec(QStringLiteral("COMMIT"));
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
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->path = c.newPath();
    qCInfo(lcAdo).noquote() << "Reading the database of an earlier release" << file << "into a snapshot";
    try {
        importJet(file, snapshot->path);
    } catch (...) {
        QFile::remove(snapshot->path);
        snapshot->path.clear();
        throw;
    }
    ++c.imports;
    // A snapshot of an older state of the file goes once its last connection closes.
    c.byFile[key] = {stamp, snapshot};
    return snapshot;
}

} // namespace

bool isLegacyJetFile(const QString& path)
{
    return signatureOf(path) == kJetSignature;
}

QString legacySnapshotFolder()
{
    const SnapshotCache& c = cache();
    return c.folder ? c.folder->path() : QString();
}

int legacySnapshotImports()
{
    return cache().imports;
}

std::unique_ptr<Engine> openFileEngine(const QString& file, const QString& key, bool readOnly)
{
    const QByteArray signature = file.isEmpty() ? QByteArray() : signatureOf(file);
    if (signature == kAceSignature)
        throw com::ComError(kNotADatabase, kJetSource,
                            QStringLiteral("The database %1 is an Access 2007 or later file (ACE), which is not read "
                                           "here; save it as an Access 2000 database (.mdb) first.")
                                .arg(file));
    if (signature != kJetSignature)
        return openSqlite(file, key, readOnly);
    std::shared_ptr<Snapshot> snapshot = snapshotOf(file);
    sqlite3* db = detail::openSqliteHandle(snapshot->path, QString(), true);
    sqlite3_set_authorizer(db, readOnlyAuthorizer, nullptr);
    return std::make_unique<LegacyEngine>(file, std::move(snapshot), detail::adoptSqlite(db));
}

} // namespace ado
