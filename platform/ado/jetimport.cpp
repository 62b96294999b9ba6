// The Jet reader proper: every user table of a Jet file, read through libmdb into a SQLite
// database. It runs only in the reader program (PelmoraJetReader), never in a program that
// holds a user's data: libmdb reads outside input, and a fault in it must cost that one process.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

// mdbtools.h includes these inside its extern "C" block; glib's own headers must come first.
#include <glib.h>
#include <iconv.h>
#include <mdbtools.h>

#include "platform/ado/adointernal.h"
#include "platform/ado/jetimport.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace ado::jet {

namespace {

constexpr int kSystemFlags = int(0x80000002u);
constexpr int kMaxBoundValues = 999; // the most parameters one SQLite statement takes

[[noreturn]] void raiseUnreadable(const QString& why)
{
    throw Unreadable{why};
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
    Importer(MdbHandle* mdb, sqlite3* db, qint64 pages)
        : m_mdb(mdb), m_db(db), m_pages(pages)
    {
    }

    void table(MdbCatalogEntry* entry)
    {
        const QString name = QString::fromUtf8(entry->object_name);
        if (entry->table_pg < 3 || qint64(entry->table_pg) >= m_pages)
            raiseUnreadable(QStringLiteral("the definition of table %1 lies outside the file").arg(name));
        std::unique_ptr<MdbTableDef, TableCloser> table(mdb_read_table(entry));
        if (!table || !mdb_read_columns(table.get()))
            raiseUnreadable(QStringLiteral("the definition of table %1 is damaged").arg(name));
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
                        raiseUnreadable(QStringLiteral("a row of table %1 is damaged").arg(name));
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
            raiseUnreadable(QStringLiteral("its catalog is damaged"));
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
        throw SnapshotFailed{QString::fromUtf8(sqlite3_errmsg(m_db))};
    }

    // A usage map naming a page past the file's end means the file was cut short.
    void checkUsageMap(const MdbTableDef& t, const QString& name) const
    {
        if (!t.usage_map || t.map_sz < 5)
            raiseUnreadable(QStringLiteral("the usage map of table %1 is missing").arg(name));
        if (t.usage_map[0] != 0)
            return; // a map of map pages; libmdb follows it
        const qint64 first = mdb_get_int32(t.usage_map, 1);
        for (size_t i = 5; i < t.map_sz; ++i)
            for (int bit = 0; bit < 8; ++bit)
                if ((t.usage_map[i] & (1 << bit)) && first + qint64(i - 5) * 8 + bit >= m_pages)
                    raiseUnreadable(QStringLiteral("table %1 names pages past the end of the file").arg(name));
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
                raiseUnreadable(QStringLiteral("the memo %1 points outside the file").arg(where));
            bytes = QByteArray(static_cast<const char*>(buf) + off, qsizetype(len));
        } else if ((length & 0xff000000u) == 0) {
            // The chain holds the declared length and no more: a link that comes back, or one
            // more link once the length is read, is a damaged memo, however long the chain.
            std::set<int> seen;
            while (pgRow) {
                void* buf = nullptr;
                int off = 0;
                size_t len = 0;
                if (!seen.insert(pgRow).second || qsizetype(length) <= bytes.size())
                    raiseUnreadable(QStringLiteral("the memo %1 is longer than it says").arg(where));
                if (mdb_find_pg_row(m_mdb, pgRow, &buf, &off, &len) != 0 || len < 4)
                    raiseUnreadable(QStringLiteral("the memo %1 points outside the file").arg(where));
                const qsizetype take = std::min(qsizetype(len - 4), qsizetype(length) - bytes.size());
                bytes.append(static_cast<const char*>(buf) + off + 4, take);
                pgRow = int(mdb_get_int32(buf, off));
            }
        } else {
            raiseUnreadable(QStringLiteral("the memo %1 has an unknown form").arg(where));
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

    MdbHandle* m_mdb;
    sqlite3* m_db;
    qint64 m_pages;
    QByteArray m_text;
};

} // namespace

void importJet(int fd, const QString& snapshot)
{
    // The caller opened the file without following a link and saw a regular file: libmdb reads
    // that very file again through the descriptor, whatever its name points at by now.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        raiseUnreadable(QStringLiteral("it is not a regular file"));
    const qint64 size = st.st_size;
    QByteArray head(0x18, '\0');
    const ssize_t got = ::pread(fd, head.data(), size_t(head.size()), 0);
    if (got < qsizetype(head.size()))
        raiseUnreadable(QStringLiteral("it is cut short"));
    const int pageSize = head[0x14] == 0 ? 2048 : 4096;
    if (size % pageSize != 0 || size < 3 * pageSize)
        raiseUnreadable(QStringLiteral("it is cut short"));
    const QByteArray path = QStringLiteral("/proc/self/fd/%1").arg(fd).toLatin1();

    std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(path.constData(), MDB_NOFLAGS));
    if (!mdb)
        raiseUnreadable(QStringLiteral("its header is not that of a Jet database"));
    GPtrArray* catalog = mdb_read_catalog(mdb.get(), MDB_TABLE);
    if (!catalog)
        raiseUnreadable(QStringLiteral("its catalog is damaged"));

    sqlite3* raw = nullptr;
    const QByteArray target = QFile::encodeName(snapshot);
    // The snapshot file exists (the caller made it): it is opened, never created.
    if (sqlite3_open_v2(target.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        detail::vfsFor(target)) != SQLITE_OK) {
        const QString why = QString::fromUtf8(raw ? sqlite3_errmsg(raw) : "out of memory");
        sqlite3_close_v2(raw);
        throw SnapshotFailed{why};
    }
    std::unique_ptr<sqlite3, SqliteCloser> db(raw);
    registerSqliteUnicode(db.get()); // the columns' collation must be known to create them
    Importer importer(mdb.get(), db.get(), size / pageSize);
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
} // namespace ado::jet
