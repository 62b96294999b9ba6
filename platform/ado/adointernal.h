#pragma once
// Private to PlatformAdo: the engine seam between the ADO-shaped classes and SQLCipher/libpq.
#include "platform/ado/ado.h"
#include "platform/com/oledate.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QHash>
#include <span>
#include <QLoggingCategory>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcAdo)

namespace ado {

[[noreturn]] void raiseAdo(AdoError e, const QString& text);

namespace detail {

struct CsEntry {
    QString key;
    QString value;
};
// OLE DB connection-string syntax; false on a syntax error (unterminated quote, missing '=').
bool parseConnectionString(const QString& text, std::vector<CsEntry>& out);
QString formatEntry(const QString& key, const QString& value);

// '?' -> $1, $2 ... outside string literals, quoted identifiers and comments.
QString numberPlaceholders(const QString& sql);
// The table after the first FROM, as written ("T_Events", "\"T_Events\""); empty if none.
QString sourceTable(const QString& sql);

} // namespace detail

// The values to bind: a command's parameters as they stand (read in place, not copied) or a
// list of values.
class ArgList {
public:
    ArgList() = default;
    ArgList(std::span<const com::Variant> values) : m_values(values.data()), m_count(values.size()) {}
    ArgList(const std::vector<com::Variant>& values) : m_values(values.data()), m_count(values.size()) {}
    ArgList(std::span<const ParameterPtr> params) : m_params(params.data()), m_count(params.size()) {}
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const com::Variant& operator[](size_t i) const { return m_params ? m_params[i]->Value() : m_values[i]; }

private:
    const com::Variant* m_values = nullptr;
    const ParameterPtr* m_params = nullptr;
    size_t m_count = 0;
};

// Sets s to UTF-8 text. When s holds the only reference to a buffer large enough, ASCII text is
// widened into it: a column read row after row then allocates only for rows a caller kept.
inline void assignUtf8(QString& s, const char* p, qsizetype n)
{
    if (n > 0 && n <= s.capacity() && s.isDetached()) {
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        if (s.size() != n) // a column's texts mostly keep their length from row to row
            s.resize(n);
        char16_t* d = reinterpret_cast<char16_t*>(s.data());
        qsizetype i = 0;
        bool ascii = true;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= n && ascii; i += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
            ascii = _mm_movemask_epi8(chunk) == 0;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_unpacklo_epi8(chunk, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 8), _mm_unpackhi_epi8(chunk, zero));
        }
#endif
        for (; i < n && ascii; ++i) {
            ascii = u[i] < 0x80;
            d[i] = u[i];
        }
        if (ascii)
            return;
    }
    s = QString::fromUtf8(p, n);
}

// One prepared statement of an engine. Field descriptions are filled once, at prepare.
struct StatementState {
    virtual ~StatementState() = default;
    // Binds and runs; afterwards next() gives the rows in order.
    virtual void execute(const ArgList& args, std::span<const DataType> types) = 0;
    // Moves to the next row; false at the end (the statement is then finished).
    virtual bool next() = 0;
    // Writes the current row's cell into `into`, reusing what it holds.
    virtual void read(int column, com::Variant& into) = 0;
    // Writes the current row into the fields' values, one cell a field.
    virtual void readRow(std::vector<Field>& into)
    {
        for (size_t i = 0; i < into.size(); ++i)
            read(int(i), valueOf(into[i]));
    }
    com::Variant value(int column)
    {
        com::Variant v;
        read(column, v);
        return v;
    }
    // Releases what the last run holds (SQLite: reset, so read locks go).
    virtual void finish() = 0;

    std::vector<FieldInfo> fields;
    std::vector<Field> spareFields; // handed from one record set to the next: no allocation per run
    bool returnsRows = false;
    bool inUse = false;       // a record set is reading it; a second run needs a fresh statement
    // The record set that ran it last: only that one may finish it. An earlier reader released
    // after the statement ran again (rs = cmd->Execute() into the same variable) leaves it alone.
    const void* reader = nullptr;
    bool dead = false;        // the connection closed under it
    int64_t rowsAffected = 0;
    uint64_t revision = 0;    // catalogue revision it was prepared for

    // Whether no two fields have the same name (worked out once).
    bool namesDistinct()
    {
        if (m_distinct < 0) {
            m_distinct = 1;
            for (size_t i = 0; i < fields.size() && m_distinct; ++i)
                for (size_t j = i + 1; j < fields.size(); ++j)
                    if (fields[i].name == fields[j].name) {
                        m_distinct = 0;
                        break;
                    }
        }
        return m_distinct == 1;
    }

protected:
    static com::Variant& valueOf(Field& f) { return f.m_value; }

private:
    int m_distinct = -1;
};

class Engine {
public:
    virtual ~Engine() = default;
    // sql is the text for this engine; query gives declared columns (may be null).
    virtual std::shared_ptr<StatementState> prepare(const QString& sql, const StoredQuery* query,
                                                    std::span<const DataType> paramTypes) = 0;
    // Several statements without parameters; returns the last one's rows when it has any.
    virtual std::shared_ptr<StatementState> executeScript(const QString& sql, int64_t& affected) = 0;
    // INSERT of one row; returns the new key when keyColumn is given (Empty otherwise).
    virtual com::Variant insertRow(const QString& table, const std::vector<QString>& columns,
                                   const std::vector<com::Variant>& values, const std::vector<DataType>& types,
                                   const QString& keyColumn) = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    virtual void close() = 0;
    virtual bool isPostgres() const = 0;
    // Raises when the connection may not change anything (a database of an earlier release).
    virtual void requireWritable() const {}
    // Statement cache: per connection, by catalogue entry or by text.
    std::shared_ptr<StatementState> cached(const QString& sql, const StoredQuery* query,
                                           std::span<const DataType> paramTypes);
    void dropCache();

protected:
    QHash<const StoredQuery*, std::shared_ptr<StatementState>> m_byQuery;
    QHash<QString, std::shared_ptr<StatementState>> m_byText;
};

struct PropertySpec {
    QString name;
};

class ConnectionData {
public:
    QString provider = kJetProvider;
    bool jet = true;
    std::vector<std::pair<QString, com::Variant>> props; // canonical names
    std::vector<detail::CsEntry> extras;                   // keys no provider property names
    int mode = adModeUnknown;
    bool everOpened = false;
    std::unique_ptr<Engine> engine;
    uint64_t generation = 1;
    std::vector<Error> errors;

    // The engine, or 3709 when closed.
    Engine& open() const
    {
        if (!engine)
            raiseAdo(AdoError::InvalidConnection, QString());
        return *engine;
    }
    // Records a failure in Errors and raises it.
    [[noreturn]] void fail(const com::ComError& e);
};

std::unique_ptr<Engine> openSqlite(const QString& file, const QString& key, bool readOnly);
// The file provider's engine: a Jet file of an earlier release is read into a snapshot
// (legacy.h); any other file is an SQLCipher database.
std::unique_ptr<Engine> openFileEngine(const QString& file, const QString& key, bool readOnly);
namespace detail {
// A descriptor (close-on-exec) for reading the file, or -1 when it cannot be opened or is not a
// regular file: a FIFO, device or folder is refused before anything waits on it.
int openRegularFile(const QString& path);
// A snapshot is a memory file reached as /proc/self/fd/N. SQLite's own file system follows that
// link to a name no one can open (and would create a file of that name); the file system this
// names for such a path opens the path as it stands. nullptr (the default) for any other path.
const char* vfsFor(const QByteArray& path);
// The engine over a handle made by openSqliteHandle; it closes the handle.
std::unique_ptr<Engine> adoptSqlite(sqlite3* db);
// A raw handle on an existing file, keyed and set up as every connection is (the storage helpers).
sqlite3* openSqliteHandle(const QString& file, const QString& key, bool readOnly);
// The server's "Data Source" (host, host:port, host,port or a socket folder) as libpq's host and port.
void splitDataSource(const QString& dataSource, QString& host, QString& port);
}
std::unique_ptr<Engine> openPostgres(const QString& dataSource, const QString& database, const QString& user,
                                     const QString& password, bool integrated);

// Converts a value read or to be bound to the declared kind (Null stays Null).
com::Variant coerce(const com::Variant& v, DataType type);
// Whether binding v as it stands gives what binding coerce(v, type) would: the usual case of a
// value of the declared kind, bound without a copy.
inline bool bindsAsIs(const com::Variant& v, DataType type)
{
    switch (v.type()) {
    case com::VarType::Empty:
    case com::VarType::Null:
    case com::VarType::Missing: return true;
    case com::VarType::Integer: return type == DataType::adEmpty || type == DataType::adSmallInt;
    case com::VarType::Long: return type == DataType::adEmpty || type == DataType::adInteger;
    case com::VarType::Single: return type == DataType::adEmpty || type == DataType::adSingle;
    case com::VarType::Double: return type == DataType::adEmpty || type == DataType::adDouble;
    case com::VarType::Date: return type == DataType::adEmpty || type == DataType::adDate; // rounded when bound
    case com::VarType::String:
        return type == DataType::adEmpty || type == DataType::adBSTR || type == DataType::adVarWChar;
    case com::VarType::Boolean: return type == DataType::adEmpty || type == DataType::adBoolean;
    default: return type == DataType::adEmpty;
    }
}
double oleFromTimestampText(const QByteArray& text, bool& ok);
// The server's ISO timestamp text as an OLE date, with a fast path for the plain
// "YYYY-MM-DD HH:MM:SS" form; ok is false when the text is not a timestamp.
double oleFromTimestamp(const char* text, int length, bool& ok);
QByteArray timestampTextFromOle(double ole);
uint64_t catalogueRevision();

// Text to be bound: PostgreSQL text cannot hold a NUL and would cut it there without a word, and
// data moves between the engines, so both refuse it before anything is written.
inline const QString& storableText(const QString& text)
{
    if (text.contains(QChar(u'\0')))
        raiseAdo(AdoError::InvalidArgument, QStringLiteral("Text holding a NUL character cannot be stored."));
    return text;
}

// com::roundOleToSecond with a fast path for dates from 1899-12-30 on (the same result).
inline double roundDate(double ole)
{
    if (!(ole >= 0) || ole > 3e6)
        return com::roundOleToSecond(ole);
    double day = static_cast<double>(static_cast<int64_t>(ole));
    // Half away from zero, as llround, without the library call: x is not negative here, and
    // x minus its whole part is exact.
    const double x = (ole - day) * 86400.0;
    int64_t secs = static_cast<int64_t>(x);
    if (x - static_cast<double>(secs) >= 0.5)
        ++secs;
    if (secs >= 86400) {
        secs -= 86400;
        day += 1;
    }
    return day + static_cast<double>(secs) / 86400.0;
}

// A date read from the database, rounded to the second. A damaged value outside 1 January 100
// to 31 December 9999 is refused here, where it enters: no conversion could follow it.
inline bool storableDate(double d)
{
    // Day -657434 (1 January 100) holds every value down to, not including, -657435.
    return d > com::kOleDateMin - 1 && d < 2958466.0;
}

[[noreturn]] inline void refuseStoredDate()
{
    raiseAdo(AdoError::InvalidArgument,
             QStringLiteral("A date in the database lies outside 1 January 100 to 31 December 9999."));
}

inline double storedDate(double ole)
{
    if (storableDate(ole)) {
        const double d = roundDate(ole);
        if (storableDate(d))
            return d;
    }
    refuseStoredDate();
}

// The same for a value made from whole seconds, which rounding would give back unchanged.
inline double storedWholeSecondDate(double ole)
{
    if (!storableDate(ole))
        refuseStoredDate();
    return ole;
}

} // namespace ado
