// The server provider: PostgreSQL through libpq. Statements are prepared once per connection;
// inside a transaction each one runs under a savepoint, so a failure undoes only itself, as on
// the file engine.
#include <libpq-fe.h>

#include "platform/ado/adointernal.h"
#include "platform/com/oledate.h"

#include <QVarLengthArray>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace ado {
namespace {

const QString kSource = QStringLiteral("PostgreSQL");

// PostgreSQL gives its built-in types fixed numbers, so these can be compared without asking the
// server's catalogue. oidOf sends some of them with a prepare; typeOfOid and the two cell readers
// switch on those that come back.
enum Oid_ : Oid {
    kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700, kFloat8 = 701,
    kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700
};

// SQLSTATE as the server packs it: six bits a character, the first one lowest.
int32_t sqlStateNumber(const char* state)
{
    // Zero stands for "no usable state"; raiseResult then picks a state of its own.
    if (!state || std::strlen(state) != 5)
        return 0;
    // Five characters of six bits fill 30 bits, so the number is never negative. "08006" gives 8
    // << 6 plus 6 << 24, which is 512 + 100663296 = 100663808.
    int32_t n = 0;
    for (int i = 0; i < 5; ++i)
        n |= ((state[i] - '0') & 0x3F) << (6 * i);
    return n;
}

QString trimmedMessage(const char* m)
{
    return QString::fromUtf8(m ? m : "").trimmed();
}

// Takes ownership of r, which may be null, and always throws. The error number is the packed
// SQLSTATE; the text is the server's primary message, or the connection's last message when the
// result carries none.
[[noreturn]] void raiseResult(PGconn* conn, PGresult* r)
{
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    int32_t number = sqlStateNumber(state);
    QString text = primary ? trimmedMessage(primary) : trimmedMessage(PQerrorMessage(conn));
    // Errors that libpq raises itself carry no SQLSTATE. They become an internal error while the
    // connection still stands, and a connection failure otherwise.
    if (!number)
        number = sqlStateNumber(PQstatus(conn) == CONNECTION_OK ? "XX000" : "08006");
    // state and primary point into r, so it may be cleared only now that the number and the text
    // have been copied out.
    if (r)
        PQclear(r);
    throw com::ComError(number, kSource, text);
}

// The type a parameter is declared with when its statement is prepared. Zero leaves the choice to
// the server, which infers the type from the parameter's place in the SQL.
Oid oidOf(DataType t)
{
    switch (t) {
    case DataType::adSmallInt: return kInt2;
    case DataType::adInteger: return kInt4;
    case DataType::adSingle: return kFloat4;
    case DataType::adDouble: return kFloat8;
    case DataType::adDate: return kTimestamp;
    case DataType::adBSTR:
    case DataType::adVarWChar: return kText;
    case DataType::adBoolean: return kBool;
    case DataType::adEmpty: return 0;
    }
    return 0;
}

// Maps a column's server type to a field type, with size set only for text of limited length.
// adEmpty means that no type is fixed and each cell is typed by its value.
DataType typeOfOid(Oid oid, int mod, int& size)
{
    size = 0;
    switch (oid) {
    case kBool: return DataType::adBoolean;
    case kInt2: return DataType::adSmallInt;
    case kInt4: return DataType::adInteger;
    case kFloat4: return DataType::adSingle;
    case kFloat8:
    case kNumeric: return DataType::adDouble;
    case kDate:
    case kTimestamp:
    case kTimestampTz: return DataType::adDate;
    case kVarchar:
    case kBpchar:
        // The modifier of a limited text type is its length plus 4: varchar(50) arrives as 54 and
        // gives 50. Without a limit it is -1, so the size is 0 and the column counts as unlimited
        // text.
        size = mod >= 4 ? mod - 4 : 0;
        return size ? DataType::adVarWChar : DataType::adBSTR;
    case kText: return DataType::adBSTR;
    default: return DataType::adEmpty; // int8 and the rest: by value
    }
}

// Kinds whose binary form gives exactly what their text form gives (a timestamp without time
// zone, as the server writes it in text, is its binary value; floating point and numeric text
// depend on the session's settings, and with time zone the text is in the session's zone).
bool readsBinary(Oid oid)
{
    switch (oid) {
    case kBool:
    case kInt2:
    case kInt4:
    case kInt8:
    case kText:
    case kVarchar:
    case kBpchar:
    case kDate:
    case kTimestamp: return true;
    default: return false;
    }
}

// Big-endian integers of the binary form.
inline uint32_t be32(const char* p)
{
    // Copying the bytes out first makes this work at any alignment of p.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return qFromBigEndian(v);
}

inline uint64_t be64(const char* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return qFromBigEndian(v);
}

// The server's own day count starts on 1 January 2000; an OLE date's on 30 December 1899.
constexpr int64_t kPgEpochOleDay = 36526;
constexpr int64_t kSecondsPerDay = 86400;

// A timestamp's whole seconds from the server's epoch as an OLE date, built as the text form's
// reading builds it (day and time of day apart).
double oleFromPgSeconds(int64_t secs)
{
    // Division truncates toward zero, so a moment before 2000 needs its remainder moved into the
    // day before. For -1 second, days is 0 and inDay -1; they become -1 and 86399, the last second
    // of 31 December 1999.
    int64_t days = secs / kSecondsPerDay;
    int64_t inDay = secs % kSecondsPerDay;
    if (inDay < 0) {
        inDay += kSecondsPerDay;
        --days;
    }
    const double frac = static_cast<double>(inDay) / 86400.0;
    const int64_t d = days + kPgEpochOleDay;
    // In an OLE date the fraction counts away from zero while the time of day still runs forward.
    // Day -1 at 06:00 is therefore -1.25, not -0.75.
    return d >= 0 ? static_cast<double>(d) + frac : static_cast<double>(d) - frac;
}

// The two classes refer to each other, so the members of PgStatement that call the engine are
// defined after PgEngine.
class PgEngine;

// One statement on the server with at most one result held at a time. describe fills the columns,
// chooseBinary then settles the wire format, execute fetches a whole result through the engine,
// and next and read walk over it. The result is freed at the end of the rows, at finish, at the
// next execute or when the engine closes.
class PgStatement final : public StatementState {
public:
    PgStatement(PgEngine& engine, QByteArray name) : m_engine(&engine), m_name(std::move(name)) {}
    ~PgStatement() override { clear(); }
    // May be called repeatedly: the pointer is reset, so the destructor does not free a result
    // that next or finish has already released.
    void clear()
    {
        if (m_result)
            PQclear(m_result);
        m_result = nullptr;
    }
    void execute(const ArgList& args, std::span<const DataType> types) override;
    bool next() override
    {
        if (!m_result)
            return false;
        // m_row starts at -1, so the first call lands on row 0. With two rows the third call
        // reaches 2, frees the result and returns false, as does each call after it.
        if (++m_row < PQntuples(m_result))
            return true;
        clear();
        return false;
    }
    void read(int c, com::Variant& into) override;
    // The row's cells with direct calls (the class is final), not one virtual call per cell.
    void readRow(std::vector<Field>& into) override
    {
        // into must not hold more fields than the result has columns, since read uses the index
        // unchecked.
        for (size_t i = 0; i < into.size(); ++i)
            read(int(i), valueOf(into[i]));
    }
    void finish() override { clear(); }
    // Takes ownership of r and stands before its first row. binary must match the format r was
    // requested in, because read relies on it to choose the decoder; results of PQexec are text,
    // hence the default.
    void adopt(PGresult* r, bool binary = false)
    {
        clear();
        m_result = r;
        m_row = -1;
        m_resultBinary = binary;
        // A result that can carry rows reports 0 affected, even for an INSERT with RETURNING. For
        // commands without a count PQcmdTuples gives an empty string, which also becomes 0.
        rowsAffected = PQresultStatus(r) == PGRES_TUPLES_OK ? 0 : std::atoll(PQcmdTuples(r));
    }
    void describe(PGresult* r, const StoredQuery* query);
    void chooseBinary()
    {
        // libpq takes one format for the whole result, so a single numeric or floating point
        // column keeps every column in text. This needs m_columnOids, so describe has to run
        // first.
        m_binary = returnsRows && std::all_of(m_columnOids.begin(), m_columnOids.end(), readsBinary);
    }
    std::vector<Oid> oids;
    bool generic = false; // planned once for any parameter values

private:
    void readText(int c, com::Variant& into);
    void readBinary(int c, com::Variant& into);

    // Not owned. Closing the engine marks its living statements dead, and execute checks that
    // before it follows this pointer.
    PgEngine* m_engine;
    QByteArray m_name;
    PGresult* m_result = nullptr;
    int m_row = -1;
    // The server's own type of each column, kept apart from the field types because a stored
    // query's declaration may replace those. The readers decode by this type and convert to the
    // field's.
    std::vector<Oid> m_columnOids;
    // The rows come in the server's binary form: set at prepare when every column is of a kind
    // read the same from it as from the text form.
    bool m_binary = false;
    bool m_resultBinary = false; // the result held now
};

// Owns the connection and runs all statements on it. Each statement keeps a plain pointer back
// here, so close has to reach all those still alive before the connection goes. Work goes through
// guarded, one round trip per step, or through pipelined when something must surround the
// statement.
class PgEngine final : public Engine {
public:
    explicit PgEngine(PGconn* c) : m_conn(c) {}
    ~PgEngine() override { close(); }
    PGconn* conn() const { return m_conn; }

    // Runs one step; inside a transaction under a savepoint, rolled back to on failure.
    template <class F>
    PGresult* guarded(F run)
    {
        if (!m_conn)
            raiseAdo(AdoError::InvalidConnection, QString());
        // PostgreSQL refuses SAVEPOINT outside a transaction, where a failed statement undoes
        // itself anyway.
        const bool txn = inTransaction();
        if (txn)
            simple("SAVEPOINT ado_statement");
        PGresult* r = run();
        const auto status = PQresultStatus(r);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            if (txn)
                simple("RELEASE SAVEPOINT ado_statement");
            // The caller owns the result from here on.
            return r;
        }
        if (txn) {
            // Rolling back to a savepoint leaves it defined, so it is released as well. The
            // outcome of this clean-up is dropped: r still holds the first error's state and
            // message, and that is the one raised.
            PGresult* u = PQexec(m_conn, "ROLLBACK TO SAVEPOINT ado_statement; RELEASE SAVEPOINT ado_statement");
            PQclear(u);
        }
        raiseResult(m_conn, r);
    }

    // A prepared statement run in one pipeline with what must surround it, so that nothing around
    // it costs a round trip: inside a transaction a SAVEPOINT before and its RELEASE after (rolled
    // back to on failure); for a statement planned once for any values, the plan cache mode set
    // before and reset after (a failure undoes the setting with the savepoint, or with the
    // implicit transaction a pipeline runs in outside one).
    PGresult* pipelined(const QByteArray& name, int n, const char* const* values, int resultFormat, bool generic)
    {
        const bool txn = inTransaction();
        // libpq refuses pipeline mode when the connection is not idle. The statement then runs
        // with separate round trips and without the plan setting.
        if (!PQenterPipelineMode(m_conn))
            return guarded(
                [&] { return PQexecPrepared(m_conn, name.constData(), n, values, nullptr, nullptr, resultFormat); });
        // With both a transaction and a generic plan the order is SAVEPOINT, SET, the statement,
        // RESET, RELEASE: nBefore is 2, five results come back, and the statement's is number 2.
        // That is also the largest case, and the size of the results array.
        const char* before[2] = {};
        const char* after[2] = {};
        int nBefore = 0, nAfter = 0;
        if (txn)
            before[nBefore++] = "SAVEPOINT ado_statement";
        // SET follows the savepoint, so rolling back to it also restores the plan cache mode.
        if (generic) {
            before[nBefore++] = "SET plan_cache_mode = force_generic_plan";
            after[nAfter++] = "RESET plan_cache_mode";
        }
        if (txn)
            after[nAfter++] = "RELEASE SAVEPOINT ado_statement";
        // libpq allows only the extended query protocol in pipeline mode, so even these plain
        // commands go out as queries with zero parameters.
        auto send = [&](const char* sql) {
            return PQsendQueryParams(m_conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
        };
        bool sent = true;
        for (int i = 0; sent && i < nBefore; ++i)
            sent = send(before[i]);
        sent = sent && PQsendQueryPrepared(m_conn, name.constData(), n, values, nullptr, nullptr, resultFormat);
        for (int i = 0; sent && i < nAfter; ++i)
            sent = send(after[i]);
        // The sync marks the end of the pipeline. After an error the server skips the remaining
        // commands up to this point and then accepts new ones.
        sent = sent && PQpipelineSync(m_conn);
        const int count = nBefore + 1 + nAfter;
        PGresult* results[5] = {};
        bool synced = false;
        if (sent) {
            bool all = true;
            for (int i = 0; i < count; ++i) {
                // A null where a result is due means that the connection gave out, so reading
                // stops here.
                results[i] = PQgetResult(m_conn);
                if (!results[i]) {
                    all = false;
                    break;
                }
                // Each query's results end with a null one.
                while (PGresult* extra = PQgetResult(m_conn))
                    PQclear(extra);
            }
            // The sync arrives as a result of its own after the last query's closing null. Without
            // it the pipeline did not complete.
            if (PGresult* sync = all ? PQgetResult(m_conn) : nullptr) {
                synced = PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
                PQclear(sync);
            }
        }
        if (!synced) {
            // The connection broke mid-pipeline: nothing more can be read from it.
            for (auto r : results)
                if (r)
                    PQclear(r);
            // The message is copied before further calls on the connection can replace it.
            const QString text = trimmedMessage(PQerrorMessage(m_conn));
            PQexitPipelineMode(m_conn);
            throw com::ComError(sqlStateNumber("08006"), kSource, text);
        }
        // PQexec is refused in pipeline mode, so the mode must end before the rollback below.
        PQexitPipelineMode(m_conn);
        auto ok = [](PGresult* r) {
            const auto st = PQresultStatus(r);
            return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
        };
        // The first bad result is the real failure; those after it only report that they were
        // skipped because of it.
        int failed = -1;
        for (int i = 0; i < count && failed < 0; ++i)
            if (!ok(results[i]))
                failed = i;
        // Only the statement's own result, at index nBefore, is handed to the caller; the results
        // around it carry nothing of use.
        if (failed < 0) {
            for (int i = 0; i < count; ++i)
                if (i != nBefore)
                    PQclear(results[i]);
            return results[nBefore];
        }
        for (int i = 0; i < count; ++i)
            if (i != failed)
                PQclear(results[i]);
        // When command 0 failed inside a transaction it was the SAVEPOINT itself, so there is no
        // savepoint to return to.
        if (txn && failed != 0) {
            PGresult* u = PQexec(m_conn, "ROLLBACK TO SAVEPOINT ado_statement; RELEASE SAVEPOINT ado_statement");
            PQclear(u);
        }
        raiseResult(m_conn, results[failed]);
    }

    // Runs a command with no savepoint around it. guarded relies on this for its savepoint
    // commands, which could not go through guarded without recursion.
    void simple(const char* sql)
    {
        PGresult* r = PQexec(m_conn, sql);
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            raiseResult(m_conn, r);
        PQclear(r);
    }

    // Prepares under a name unique to this connection, then asks the server for the result's
    // columns, so the fields are known before the first execute.
    std::shared_ptr<StatementState> prepare(const QString& sql, const StoredQuery* query,
                                            std::span<const DataType> paramTypes) override
    {
        if (!m_conn)
            raiseAdo(AdoError::InvalidConnection, QString());
        QByteArray name = "ado_" + QByteArray::number(++m_counter);
        // PostgreSQL knows parameters only as $1, $2 and so on, while SQL such as insertRow's
        // marks them with a question mark.
        const QByteArray text = detail::numberPlaceholders(sql).toUtf8();
        auto s = std::make_shared<PgStatement>(*this, name);
        for (auto t : paramTypes)
            s->oids.push_back(oidOf(t));
        // Preparing inside a failed-free transaction may still fail (bad SQL): keep it undoable.
        PGresult* r = guarded([&] {
            return PQprepare(m_conn, name.constData(), text.constData(), static_cast<int>(s->oids.size()),
                             s->oids.empty() ? nullptr : s->oids.data());
        });
        PQclear(r);
        r = PQdescribePrepared(m_conn, name.constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            raiseResult(m_conn, r);
        s->describe(r, query);
        s->chooseBinary();
        s->generic = query && query->genericPlan;
        PQclear(r);
        // Held weakly: the list lets close find the statement but does not keep it alive.
        m_live.push_back(s);
        return s;
    }

    // PQexec accepts several commands separated by semicolons and returns the result of the last
    // one only, so the affected count and the columns are that command's. Returns null when it has
    // no columns; the result is then freed with s.
    std::shared_ptr<StatementState> executeScript(const QString& sql, int64_t& affected) override
    {
        const QByteArray text = sql.toUtf8();
        PGresult* r = guarded([&] { return PQexec(m_conn, text.constData()); });
        auto s = std::make_shared<PgStatement>(*this, QByteArray());
        s->describe(r, nullptr);
        s->adopt(r);
        affected = s->rowsAffected;
        if (!s->returnsRows)
            return nullptr;
        m_live.push_back(s);
        return s;
    }

    com::Variant insertRow(const QString& table, const std::vector<QString>& columns,
                           const std::vector<com::Variant>& values, const std::vector<DataType>& types,
                           const QString& keyColumn) override
    {
        // Quoting keeps a name's case and admits spaces and reserved words. A quote inside the
        // name is doubled, so a"b becomes "a""b".
        auto quote = [](const QString& n) { return u'"' + QString(n).replace(u'"', QStringLiteral("\"\"")) + u'"'; };
        QString sql;
        // PostgreSQL does not accept an empty column list, so a row without values needs this
        // form.
        if (columns.empty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
        } else {
            QStringList cols, marks;
            for (const auto& c : columns) {
                cols << quote(c);
                marks << QStringLiteral("?");
            }
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(u','), marks.join(u','));
        }
        if (!keyColumn.isEmpty())
            sql += QStringLiteral(" RETURNING ") + quote(keyColumn);
        auto st = cached(sql, nullptr, types);
        st->execute(values, types);
        // Stays Empty when no key column is asked for or no row comes back.
        com::Variant key;
        if (!keyColumn.isEmpty() && st->next())
            key = st->value(0);
        // Frees the result now instead of leaving it with the statement; the key has already been
        // read from it.
        st->finish();
        return key;
    }

    void begin() override { simple("BEGIN"); }
    void commit() override { simple("COMMIT"); }
    void rollback() override { simple("ROLLBACK"); }
    bool inTransaction() const override
    {
        // The state comes from libpq, not from a flag kept here, so a BEGIN or COMMIT inside a
        // script counts too. A transaction that has failed is still open until it is rolled back,
        // so it counts as one.
        if (!m_conn)
            return false;
        const auto t = PQtransactionStatus(m_conn);
        return t == PQTRANS_INTRANS || t == PQTRANS_INERROR;
    }
    bool isPostgres() const override { return true; }

    // May run twice, since the destructor calls it again. Statements let go of their results and
    // are marked dead before the connection is finished, so one that a caller still holds raises
    // an error at execute instead of using a freed connection.
    void close() override
    {
        dropCache();
        for (auto& w : m_live)
            if (auto s = w.lock()) {
                s->clear();
                s->dead = true;
            }
        m_live.clear();
        if (m_conn)
            PQfinish(m_conn);
        m_conn = nullptr;
    }

private:
    PGconn* m_conn;
    uint64_t m_counter = 0;
    std::vector<std::weak_ptr<PgStatement>> m_live;
};

void PgStatement::describe(PGresult* r, const StoredQuery* query)
{
    // A command without a result set has zero columns, which is what makes returnsRows false.
    const int n = PQnfields(r);
    returnsRows = n > 0;
    fields.resize(size_t(n));
    m_columnOids.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        FieldInfo& f = fields[size_t(i)];
        f.name = QString::fromUtf8(PQfname(r, i));
        m_columnOids[size_t(i)] = PQftype(r, i);
        f.type = typeOfOid(PQftype(r, i), PQfmod(r, i), f.definedSize);
        if (!query)
            continue;
        // A stored query's declared type wins over the server's. Columns are matched by name
        // first, whatever the case; if the name is unknown but both lists have the same length,
        // the column in the same position is taken.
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

void PgStatement::execute(const ArgList& args, std::span<const DataType> types)
{
    if (dead)
        raiseAdo(AdoError::InvalidConnection, QString());
    // values only points into buffers, so the buffers must live until the call that sends them has
    // returned.
    QVarLengthArray<QByteArray, 8> buffers(static_cast<qsizetype>(args.size()));
    QVarLengthArray<const char*, 8> values(static_cast<qsizetype>(args.size()));
    for (size_t i = 0; i < args.size(); ++i) {
        // A null pointer is how libpq takes an SQL NULL; the empty kinds below leave it in place
        // by continuing with the next argument.
        values[qsizetype(i)] = nullptr;
        const com::Variant& a = args[i];
        const DataType t = i < types.size() ? types[i] : DataType::adEmpty;
        // Declared outside the expression so that a converted value lives as long as v refers to
        // it.
        com::Variant converted;
        const com::Variant& v = bindsAsIs(a, t) ? a : (converted = coerce(a, t));
        QByteArray& b = buffers[qsizetype(i)];
        switch (v.type()) {
        case com::VarType::Empty:
        case com::VarType::Null:
        case com::VarType::Missing: continue;
        case com::VarType::Integer: b = QByteArray::number(v.integerValue()); break;
        case com::VarType::Long: b = QByteArray::number(v.longValue()); break;
        case com::VarType::Boolean: b = v.boolValue() ? "true" : "false"; break;
        // Nine significant digits bring any single back unchanged, and seventeen any double.
        case com::VarType::Single: b = QByteArray::number(double(v.singleValue()), 'g', 9); break;
        case com::VarType::Double: b = QByteArray::number(v.doubleValue(), 'g', 17); break;
        case com::VarType::Date: b = timestampTextFromOle(roundDate(v.dateValue())); break;
        case com::VarType::String: b = storableText(v.stringValue()).toUtf8(); break;
        default: com::raiseVb(com::vbeTypeMismatch, kSource);
        }
        // An empty byte array still gives a non-null pointer, so "" is sent as empty text and
        // stays apart from Null.
        values[qsizetype(i)] = b.constData();
    }
    PGconn* conn = m_engine->conn();
    const int n = static_cast<int>(values.size());
    const char* const* v = values.isEmpty() ? nullptr : values.data();
    const int format = m_binary ? 1 : 0;
    // Pipelining pays only when savepoints or the plan setting surround the statement; alone, it
    // already takes one round trip.
    PGresult* r = m_engine->inTransaction() || generic
                      ? m_engine->pipelined(m_name, n, v, format, generic)
                      : m_engine->guarded([&] { return PQexecPrepared(conn, m_name.constData(), n, v, nullptr, nullptr, format); });
    adopt(r, m_binary);
}

void PgStatement::read(int c, com::Variant& into)
{
    // Checked first because libpq returns an empty string for a null cell, which would otherwise
    // read as "" or 0.
    if (PQgetisnull(m_result, m_row, c)) {
        into.setNull();
        return;
    }
    if (m_resultBinary)
        readBinary(c, into);
    else
        readText(c, into);
}

void PgStatement::readText(int c, com::Variant& into)
{
    const char* text = PQgetvalue(m_result, m_row, c);
    const int len = PQgetlength(m_result, m_row, c);
    const DataType t = fields[size_t(c)].type;
    // The usual cases write the cell into the field as it is declared; the rest convert.
    switch (c < int(m_columnOids.size()) ? m_columnOids[size_t(c)] : PQftype(m_result, c)) {
    case kInt2:
    case kInt4:
    case kInt8: {
        const long long v = std::atoll(text);
        // A Long holds 32 bits. A larger int8 such as 3000000000 becomes a double, which is exact
        // up to 2 to the power 53.
        if (v >= INT32_MIN && v <= INT32_MAX) {
            if (t == DataType::adInteger || t == DataType::adEmpty) {
                into.setLong(static_cast<int32_t>(v));
                return;
            }
            into = coerce(com::Variant(static_cast<int32_t>(v)), t);
        } else {
            into = coerce(com::Variant(static_cast<double>(v)), t);
        }
        return;
    }
    case kFloat4:
    case kFloat8:
    case kNumeric: {
        const double v = std::strtod(text, nullptr);
        if (t == DataType::adDouble || t == DataType::adEmpty)
            into.setDouble(v);
        else
            into = coerce(com::Variant(v), t);
        return;
    }
    case kBool: into = coerce(com::Variant(text[0] == 't'), t); return;
    case kDate:
    case kTimestamp:
    case kTimestampTz: {
        bool ok = false;
        const double d = oleFromTimestamp(text, len, ok);
        // Text that is no date, such as "infinity", goes on as a string, and coerce decides what
        // the declared type makes of it.
        if (!ok)
            into = coerce(com::Variant(QString::fromUtf8(text, len)), t);
        else if (t == DataType::adDate || t == DataType::adEmpty)
            into.setDate(storedDate(d));
        else
            into = coerce(com::Variant(com::OleDate{storedDate(d)}), t);
        return;
    }
    default:
        // Types without a case of their own arrive here in the text form the server gives them.
        if (t == DataType::adEmpty || t == DataType::adBSTR || t == DataType::adVarWChar)
            assignUtf8(into.textSlot(), text, len);
        else
            into = coerce(com::Variant(QString::fromUtf8(text, len)), t);
        return;
    }
}

// The binary form of the kinds readsBinary admits, into the same values the text form gives.
void PgStatement::readBinary(int c, com::Variant& into)
{
    const char* p = PQgetvalue(m_result, m_row, c);
    const int len = PQgetlength(m_result, m_row, c);
    const DataType t = fields[size_t(c)].type;
    // The same range rule as in readText, so a column gives equal values in either format.
    auto whole = [&](long long v) {
        if (v >= INT32_MIN && v <= INT32_MAX) {
            if (t == DataType::adInteger || t == DataType::adEmpty)
                into.setLong(static_cast<int32_t>(v));
            else
                into = coerce(com::Variant(static_cast<int32_t>(v)), t);
        } else {
            into = coerce(com::Variant(static_cast<double>(v)), t);
        }
    };
    // What the text form's reading makes of a value that is no date ("infinity").
    auto notADate = [&](bool past) {
        into = coerce(com::Variant(past ? QStringLiteral("-infinity") : QStringLiteral("infinity")), t);
    };
    // The binary forms count whole seconds (the timestamp's rounded below).
    auto date = [&](double d) {
        if (t == DataType::adDate || t == DataType::adEmpty)
            into.setDate(storedWholeSecondDate(d));
        else
            into = coerce(com::Variant(com::OleDate{storedWholeSecondDate(d)}), t);
    };
    // A cell of the wrong length breaks out of the switch to the error at the end; every good path
    // returns.
    switch (m_columnOids[size_t(c)]) {
    case kInt2:
        if (len != 2)
            break;
        // The cast to a signed type restores the sign: the bytes FF FF read as 65535 and become
        // -1.
        whole(static_cast<int16_t>(qFromBigEndian<uint16_t>(p)));
        return;
    case kInt4:
        if (len != 4)
            break;
        whole(static_cast<int32_t>(be32(p)));
        return;
    case kInt8:
        if (len != 8)
            break;
        whole(static_cast<int64_t>(be64(p)));
        return;
    case kBool:
        if (len != 1)
            break;
        into = coerce(com::Variant(p[0] != 0), t);
        return;
    case kDate: {
        if (len != 4)
            break;
        const int32_t days = static_cast<int32_t>(be32(p));
        // The server marks infinity with the largest value of the type and minus infinity with the
        // smallest, so neither may enter the arithmetic.
        if (days == INT32_MAX || days == INT32_MIN)
            notADate(days == INT32_MIN);
        else
            date(oleFromPgSeconds(int64_t(days) * kSecondsPerDay));
        return;
    }
    case kTimestamp: {
        if (len != 8)
            break;
        const int64_t us = static_cast<int64_t>(be64(p));
        if (us == INT64_MAX || us == INT64_MIN) {
            notADate(us == INT64_MIN);
            return;
        }
        // Whole seconds, half a second and more counting up, as the text form's reading does.
        int64_t secs = us / 1000000;
        // The remainder is made positive so that rounding goes the same way on both sides of 2000.
        // For -1 microsecond, secs becomes -1 and part 999999, which rounds up to second 0,
        // midnight of 1 January 2000.
        int64_t part = us % 1000000;
        if (part < 0) {
            part += 1000000;
            --secs;
        }
        date(oleFromPgSeconds(secs + (part >= 500000 ? 1 : 0)));
        return;
    }
    default:
        // Text kinds: the same bytes as the text form.
        if (t == DataType::adEmpty || t == DataType::adBSTR || t == DataType::adVarWChar)
            assignUtf8(into.textSlot(), p, len);
        else
            into = coerce(com::Variant(QString::fromUtf8(p, len)), t);
        return;
    }
    raiseAdo(AdoError::InvalidArgument, QStringLiteral("The server sent a value of an unexpected size."));
}

} // namespace

namespace detail {
// A comma wins over a colon, and a colon counts only when it is the only one, so an IPv6 address
// stays whole. "db1:5433" gives db1 and 5433, "::1" is all host, and "::1,5433" gives ::1 and
// 5433. The port is empty when none is named.
void splitDataSource(const QString& dataSource, QString& host, QString& port)
{
    // "Data Source" is host, host:port, host,port, or a socket folder.
    host = dataSource.trimmed();
    port.clear();
    if (!host.startsWith(u'/')) {
        const auto comma = host.lastIndexOf(u',');
        const auto colon = host.count(u':') == 1 ? host.indexOf(u':') : -1;
        const auto cut = comma >= 0 ? comma : colon;
        if (cut >= 0) {
            port = host.mid(cut + 1).trimmed();
            host = host.left(cut).trimmed();
        }
    }
}
} // namespace detail

// Asks whether the server accepts connections, without logging in. A server that answers but
// refuses for now, as during its start, counts as false.
bool pingServer(const QString& dataSource)
{
    QString host, port;
    detail::splitDataSource(dataSource, host, port);
    // These arrays own the text that v points to, so they must outlive the ping.
    const QByteArray h = host.toUtf8(), p = port.toUtf8();
    std::vector<const char*> k, v;
    if (!h.isEmpty()) {
        k.push_back("host");
        v.push_back(h.constData());
    }
    if (!p.isEmpty()) {
        k.push_back("port");
        v.push_back(p.constData());
    }
    k.push_back("connect_timeout");
    v.push_back("10");
    k.push_back(nullptr);
    v.push_back(nullptr);
    return PQpingParams(k.data(), v.data(), 0) == PQPING_OK;
}

// Connects and hands the connection to a new engine, or raises 08001 with libpq's message.
std::unique_ptr<Engine> openPostgres(const QString& dataSource, const QString& database, const QString& user,
                                     const QString& password, bool integrated)
{
    QString host, port;
    detail::splitDataSource(dataSource, host, port);
    std::vector<QByteArray> keys, values;
    auto add = [&](const char* k, const QString& v) {
        // Blank settings are left out, so libpq applies its own defaults for them.
        if (v.isEmpty())
            return;
        keys.emplace_back(k);
        values.push_back(v.toUtf8());
    };
    add("host", host);
    add("port", port);
    add("dbname", database);
    add("user", user);
    if (!integrated)
        add("password", password);
    add("connect_timeout", QStringLiteral("10"));
    add("client_encoding", QStringLiteral("UTF8"));
    // Fixes the order of date text as year, month, day, whatever the server's default, so that
    // readText can parse it.
    add("options", QStringLiteral("-c DateStyle=ISO,YMD"));
    add("application_name", QStringLiteral("Pelmora"));
    std::vector<const char*> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    // libpq finds the end of both lists by a null keyword.
    k.push_back(nullptr);
    v.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(k.data(), v.data(), 0);
    // libpq returns null only when it cannot allocate the connection object; other failures come
    // back as an object with a bad status.
    if (!conn)
        throw com::ComError(sqlStateNumber("08001"), kSource, QStringLiteral("out of memory"));
    if (PQstatus(conn) != CONNECTION_OK) {
        // The message belongs to the connection and is copied before PQfinish frees it. A failed
        // connection has to be finished too.
        const QString text = trimmedMessage(PQerrorMessage(conn));
        PQfinish(conn);
        throw com::ComError(sqlStateNumber("08001"), kSource, text);
    }
    return std::make_unique<PgEngine>(conn);
}

} // namespace ado
