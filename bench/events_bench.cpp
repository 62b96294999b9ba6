// Events.Enumerate for one group's month on 200,000 activities against two floors, read in the
// same process from the same database:
//   - the stored queries it runs, on their own, through the same Root and connection: the
//     group's stored activities (spEventQueryByGroup), its rule rows (spRecurQueryByGroup) and
//     the exception rows of its series (spRecurExceptByGroup), each field found by name once per
//     query and read in place on every row, as Enumerate reads its columns;
//   - the same SQL through the engine's own client library and nothing else: raw sqlite3 on a
//     plain (unencrypted) copy of the file, opened by SQLCipher's own library without a key; raw
//     libpq on the server, its rows in binary form.
// The file engine always runs, on a keyed SQLCipher copy of the empty-database template; the
// server runs as well when PELMORA_TEST_PG names a cluster, on a new database there. Both are
// seeded as bench/eventsseed.h describes:
//   group 4 "Bench": 20 names, 3 types; in March 2026 2,000 stored activities (25 of them
//     replacements of a series occurrence) and 200 series (daily, weekly and monthly; 25 with a
//     replaced occurrence and 25 with a removed one);
//   filler up to 200,000 activities: the group's names in the ten years before the month and a
//     few in the year after it, and 100 names of group 5 "Others" over all eleven years.
// Prints each engine's medians and Enumerate/stored queries and Enumerate/raw at the end, with
// each query's own time before them.
// --analyze gathers the file's planner statistics after seeding (the program itself never runs
// ANALYZE); the server database is always vacuumed and analysed, as its autovacuum does.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <libpq-fe.h>

#include "connection/database.h"
#include "connection/transaction.h"
#include "data/Events.h"
#include "data/Root.h"
#include "data/modEventSql.h"
#include "data/modPelmoraData.h"
#include "data/tests/sessiontest.h"
#include "platform/ado/ado.h"
#include "platform/com/oledate.h"

#include <QFile>
#include <QtEndian>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <tuple>
#include "bench/eventsseed.h"
#include "bench/benchdata.h"
#include "bench/medianreporter.h"
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using PelmoraData::eventsql::Param;
using namespace pelmorabench::eventsseed;
using pelmorabench::Collector;

struct RawRow {
    int32_t key, nameId, typeId;
    double t0, t1;
    QString text;
    int32_t kind = 0, inst = 0, ival = 0, parm = 0;
};

// Both reads hold the same rows with the same values, in any order; dates agree to a
// millisecond (each client turns the stored value into a day fraction its own way).
bool sameRows(std::vector<RawRow> a, std::vector<RawRow> b)
{
    auto key = [](const RawRow& r) { return std::tie(r.key, r.kind, r.inst); };
    auto less = [&](const RawRow& x, const RawRow& y) { return key(x) < key(y); };
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    auto same = [&](const RawRow& x, const RawRow& y) {
        return key(x) == key(y) && x.nameId == y.nameId && x.typeId == y.typeId && std::abs(x.t0 - y.t0) < 1e-8 &&
               std::abs(x.t1 - y.t1) < 1e-8 && x.text == y.text && x.ival == y.ival && x.parm == y.parm;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same);
}

// The three stored queries of the listing, in the order it runs them.
const char* const kQueries[] = {"spEventQueryByGroup", "spRecurQueryByGroup", "spRecurExceptByGroup"};

const ado::StoredQuery& storedQuery(int i)
{
    const ado::StoredQuery* q = ado::QueryCatalogue::instance().find(QString::fromLatin1(kQueries[i]));
    if (!q)
        throw std::runtime_error(std::string("no stored query ") + kQueries[i]);
    return *q;
}

// ---- through the layer -------------------------------------------------------------------

// Plain field reads. Each query's fields are looked up by name once, before its first row, and
// then read in place on every row, as Enumerate reads its columns.
int32_t longOf(const ado::Field& f)
{
    const com::Variant& v = f.Value();
    return v.isNull() ? 0 : com::CLng(v);
}

double dateOf(const ado::Field& f)
{
    const com::Variant& v = f.Value();
    return v.isNull() ? 0.0 : com::CDate(v);
}

QString textOf(const ado::Field& f)
{
    const com::Variant& v = f.Value();
    return v.isNull() ? QString() : v.stringValue();
}

const QString kEvtID = QStringLiteral("EvtID"), kEvtName = QStringLiteral("EvtName"),
              kEvtType = QStringLiteral("EvtType"), kEvtStart = QStringLiteral("EvtStart"),
              kEvtStop = QStringLiteral("EvtStop"), kEvtText = QStringLiteral("EvtText"),
              kRecurEvent = QStringLiteral("RecurEvent"), kRecurType = QStringLiteral("RecurType"),
              kRecurInst = QStringLiteral("RecurInst"), kRecurIval = QStringLiteral("RecurIval"),
              kRecurParm = QStringLiteral("RecurParm");

struct EventFields {
    explicit EventFields(const ado::Fields& f)
        : id(f.Item(kEvtID)), name(f.Item(kEvtName)), type(f.Item(kEvtType)), t0(f.Item(kEvtStart)),
          t1(f.Item(kEvtStop)), text(f.Item(kEvtText))
    {
    }
    RawRow row() const { return RawRow{longOf(id), longOf(name), longOf(type), dateOf(t0), dateOf(t1), textOf(text)}; }
    const ado::Field &id, &name, &type, &t0, &t1, &text;
};

struct RuleFields {
    explicit RuleFields(const ado::Fields& f)
        : kind(f.Item(kRecurType)), inst(f.Item(kRecurInst)), ival(f.Item(kRecurIval)), parm(f.Item(kRecurParm))
    {
    }
    void read(RawRow& r) const
    {
        r.kind = longOf(kind);
        r.inst = longOf(inst);
        r.ival = longOf(ival);
        r.parm = longOf(parm);
    }
    const ado::Field &kind, &inst, &ival, &parm;
};

// The group's stored activities in the month.
void readStored(PelmoraData::Root& root, std::vector<RawRow>& out)
{
    ado::RecordsetPtr rs = PelmoraData::eventsql::open(
        root, QString::fromLatin1(kQueries[0]),
        {Param::number(kGroup), Param::date(kMonthStart), Param::date(kMonthStop)});
    const EventFields ev(rs->fields());
    for (; !rs->isEOF(); rs->MoveNext())
        out.push_back(ev.row());
    rs->Close();
}

// The group's rule rows.
void readRules(PelmoraData::Root& root, std::vector<RawRow>& out)
{
    ado::RecordsetPtr rs = PelmoraData::eventsql::open(
        root, QString::fromLatin1(kQueries[1]),
        {Param::number(kGroup), Param::date(kMonthStart), Param::date(kMonthStop)});
    const EventFields ev(rs->fields());
    const RuleFields rule(rs->fields());
    for (; !rs->isEOF(); rs->MoveNext()) {
        RawRow r = ev.row();
        rule.read(r);
        out.push_back(std::move(r));
    }
    rs->Close();
}

// The exception rows of the group's series, in one query.
void readExceptions(PelmoraData::Root& root, std::vector<RawRow>& out)
{
    ado::RecordsetPtr rs = PelmoraData::eventsql::open(root, QString::fromLatin1(kQueries[2]), {Param::number(kGroup)});
    const ado::Field& event = rs->fields().Item(kRecurEvent);
    const RuleFields rule(rs->fields());
    for (; !rs->isEOF(); rs->MoveNext()) {
        RawRow r{longOf(event), 0, 0, 0, 0, QString()};
        rule.read(r);
        out.push_back(std::move(r));
    }
    rs->Close();
}

// The three stored queries of the listing, every row read and kept; returns the rows read.
size_t storedRead(PelmoraData::Root& root, std::vector<RawRow>& out)
{
    out.clear();
    readStored(root, out);
    readRules(root, out);
    readExceptions(root, out);
    return out.size();
}

// ---- the engines' own client libraries -----------------------------------------------------

class RawClient {
public:
    virtual ~RawClient() = default;
    // The three queries' rows, as storedRead keeps them; returns the rows read.
    virtual size_t read(std::vector<RawRow>& out) = 0;
};

// sqlite3 on a plain copy: the page cache sized as the layer sizes its own, one read transaction
// for the whole run as the listing's unit of work holds one.
class PlainSqlite final : public RawClient {
public:
    explicit PlainSqlite(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            fail("open");
        // The schema's text columns (and the name index, which carries the text) use this collation.
        if (ado::registerSqliteUnicode(m_db) != SQLITE_OK)
            fail("collation");
        exec("PRAGMA cache_size = -65536");
        exec("BEGIN");
        for (int i = 0; i < 3; ++i) {
            const QByteArray sql = storedQuery(i).sql.toUtf8();
            if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &m_st[i], nullptr) != SQLITE_OK)
                fail(kQueries[i]);
        }
    }
    ~PlainSqlite() override
    {
        for (sqlite3_stmt* s : m_st)
            sqlite3_finalize(s);
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }

    size_t read(std::vector<RawRow>& out) override
    {
        out.clear();
        for (int i = 0; i < 2; ++i) {
            sqlite3_stmt* s = m_st[i];
            sqlite3_bind_int(s, 1, kGroup);
            sqlite3_bind_double(s, 2, kMonthStart);
            sqlite3_bind_double(s, 3, kMonthStop);
            while (sqlite3_step(s) == SQLITE_ROW) {
                RawRow r{sqlite3_column_int(s, 0),    sqlite3_column_int(s, 1),    sqlite3_column_int(s, 2),
                         sqlite3_column_double(s, 3), sqlite3_column_double(s, 4), text(s, 5)};
                if (i == 1)
                    rule(s, 6, r);
                out.push_back(std::move(r));
            }
            sqlite3_reset(s);
        }
        sqlite3_stmt* s = m_st[2];
        sqlite3_bind_int(s, 1, kGroup);
        while (sqlite3_step(s) == SQLITE_ROW) {
            RawRow r{sqlite3_column_int(s, 0), 0, 0, 0, 0, QString()};
            rule(s, 1, r);
            out.push_back(std::move(r));
        }
        sqlite3_reset(s);
        return out.size();
    }

private:
    static QString text(sqlite3_stmt* s, int c)
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(s, c)) : QString();
    }
    static void rule(sqlite3_stmt* s, int first, RawRow& r)
    {
        r.kind = sqlite3_column_int(s, first);
        r.inst = sqlite3_column_int(s, first + 1);
        r.ival = sqlite3_column_int(s, first + 2);
        r.parm = sqlite3_column_int(s, first + 3);
    }
    void exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql);
    }
    [[noreturn]] void fail(const char* what)
    {
        throw std::runtime_error(std::string("plain sqlite3: ") + what + ": " + sqlite3_errmsg(m_db));
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_st[3] = {nullptr, nullptr, nullptr};
};

// The server's text with numbered placeholders, as the server takes it.
QByteArray numbered(const QString& sql)
{
    QByteArray out;
    int n = 0;
    bool quoted = false;
    for (const char c : sql.toUtf8()) {
        if (c == '\'')
            quoted = !quoted;
        if (c == '?' && !quoted)
            out += '$' + QByteArray::number(++n);
        else
            out += c;
    }
    return out;
}

// A timestamp's binary form (microseconds from 2000-01-01, big-endian) as an OLE date; the
// bench's dates are whole seconds after 1899.
double oleOfTimestamp(const char* p)
{
    uint64_t raw;
    std::memcpy(&raw, p, 8);
    const int64_t secs = static_cast<int64_t>(qFromBigEndian(raw)) / 1000000;
    const int64_t days = secs / 86400;
    return static_cast<double>(days + 36526) + static_cast<double>(secs - days * 86400) / 86400.0;
}

QByteArray timestampOfOle(double ole)
{
    const com::CivilDateTime c = com::civilFromOle(ole);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
    return QByteArray(buf);
}

// libpq: the statements prepared once, one transaction for the whole run, results in binary
// form (no number or date parsed from text), as the layer reads them.
class RawLibpq final : public RawClient {
public:
    explicit RawLibpq(const QString& connInfo)
    {
        m_conn = PQconnectdb(connInfo.toUtf8().constData());
        if (PQstatus(m_conn) != CONNECTION_OK)
            fail("connect", nullptr);
        command("BEGIN");
        const Oid int4 = 23, timestamp = 1114;
        const Oid types[3] = {int4, timestamp, timestamp};
        for (int i = 0; i < 3; ++i) {
            const ado::StoredQuery& q = storedQuery(i);
            const QByteArray text = numbered(q.pgSql.isEmpty() ? q.sql : q.pgSql);
            PGresult* r = PQprepare(m_conn, kQueries[i], text.constData(), static_cast<int>(q.params.size()), types);
            if (PQresultStatus(r) != PGRES_COMMAND_OK)
                fail(kQueries[i], r);
            PQclear(r);
        }
    }
    ~RawLibpq() override
    {
        PQclear(PQexec(m_conn, "COMMIT"));
        PQfinish(m_conn);
    }

    size_t read(std::vector<RawRow>& out) override
    {
        out.clear();
        const char* values[3] = {m_group.constData(), m_start.constData(), m_stop.constData()};
        for (int i = 0; i < 2; ++i) {
            PGresult* r = run(i, 3, values);
            const int rows = PQntuples(r);
            for (int k = 0; k < rows; ++k) {
                RawRow row{integer(r, k, 0), integer(r, k, 1), integer(r, k, 2), date(r, k, 3), date(r, k, 4),
                           text(r, k, 5)};
                if (i == 1)
                    rule(r, k, 6, row);
                out.push_back(std::move(row));
            }
            PQclear(r);
        }
        PGresult* r = run(2, 1, values);
        const int rows = PQntuples(r);
        for (int k = 0; k < rows; ++k) {
            RawRow row{integer(r, k, 0), 0, 0, 0, 0, QString()};
            rule(r, k, 1, row);
            out.push_back(std::move(row));
        }
        PQclear(r);
        return out.size();
    }

private:
    // A statement the layer has the server plan once runs on its one plan here too, the mode set
    // and reset in the same round trip.
    PGresult* run(int i, int n, const char* const* values)
    {
        if (!storedQuery(i).genericPlan) {
            PGresult* r = PQexecPrepared(m_conn, kQueries[i], n, values, nullptr, nullptr, 1);
            if (PQresultStatus(r) != PGRES_TUPLES_OK)
                fail(kQueries[i], r);
            return r;
        }
        if (!PQenterPipelineMode(m_conn) ||
            !PQsendQueryParams(m_conn, "SET plan_cache_mode = force_generic_plan", 0, nullptr, nullptr, nullptr, nullptr, 0) ||
            !PQsendQueryPrepared(m_conn, kQueries[i], n, values, nullptr, nullptr, 1) ||
            !PQsendQueryParams(m_conn, "RESET plan_cache_mode", 0, nullptr, nullptr, nullptr, nullptr, 0) ||
            !PQpipelineSync(m_conn))
            fail(kQueries[i], nullptr);
        PGresult* rows = nullptr;
        for (int k = 0; k < 3; ++k) {
            PGresult* r = PQgetResult(m_conn);
            const auto st = PQresultStatus(r);
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
                fail(kQueries[i], r);
            if (k == 1)
                rows = r;
            else
                PQclear(r);
            PQclear(PQgetResult(m_conn)); // the null that ends each query's results
        }
        PGresult* sync = PQgetResult(m_conn);
        const bool synced = PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
        PQclear(sync);
        if (!synced || !PQexitPipelineMode(m_conn))
            fail(kQueries[i], rows);
        return rows;
    }
    static int32_t integer(PGresult* r, int row, int c)
    {
        if (PQgetisnull(r, row, c))
            return 0;
        const char* p = PQgetvalue(r, row, c);
        if (PQgetlength(r, row, c) == 2)
            return static_cast<int16_t>(qFromBigEndian<uint16_t>(p));
        uint32_t v;
        std::memcpy(&v, p, 4);
        return static_cast<int32_t>(qFromBigEndian(v));
    }
    static double date(PGresult* r, int row, int c)
    {
        return PQgetisnull(r, row, c) ? 0.0 : oleOfTimestamp(PQgetvalue(r, row, c));
    }
    static QString text(PGresult* r, int row, int c)
    {
        return PQgetisnull(r, row, c) ? QString() : QString::fromUtf8(PQgetvalue(r, row, c), PQgetlength(r, row, c));
    }
    static void rule(PGresult* r, int row, int first, RawRow& out)
    {
        out.kind = integer(r, row, first);
        out.inst = integer(r, row, first + 1);
        out.ival = integer(r, row, first + 2);
        out.parm = integer(r, row, first + 3);
    }
    void command(const char* sql)
    {
        PGresult* r = PQexec(m_conn, sql);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            fail(sql, r);
        PQclear(r);
    }
    [[noreturn]] void fail(const char* what, PGresult* r)
    {
        const std::string text = std::string("libpq: ") + what + ": " + PQerrorMessage(m_conn);
        if (r)
            PQclear(r);
        throw std::runtime_error(text);
    }

    PGconn* m_conn = nullptr;
    const QByteArray m_group = QByteArray::number(kGroup);
    const QByteArray m_start = timestampOfOle(kMonthStart);
    const QByteArray m_stop = timestampOfOle(kMonthStop);
};

// ---- one engine's side ---------------------------------------------------------------------

// The keyed file's password is a machine setting: one settings file for the whole run.
datatest::MachineSettings& machineSettings()
{
    static datatest::MachineSettings settings;
    return settings;
}

struct Side {
    datatest::Engine engine;
    std::unique_ptr<datatest::SessionDatabase> sdb;
    PelmoraData::RootPtr root;
    Velkor::TransactionPtr unit;
    PelmoraData::EventsPtr events;
    Collector collector;
    std::unique_ptr<QTemporaryDir> plainDir;
    std::unique_ptr<RawClient> raw;

    Side(datatest::Engine e, bool analyze) : engine(e)
    {
        std::string skip;
        sdb = datatest::SessionDatabase::create(e, skip);
        if (!sdb)
            throw std::runtime_error(skip);
        QString plain;
        {
            ado::ConnectionPtr cn = sdb->open();
            Seed(cn, analyze && e == datatest::Engine::Sqlite);
            if (e == datatest::Engine::Postgres)
                cn->Execute(QStringLiteral("VACUUM ANALYZE"));
            else
                plain = plainCopy(*cn);
            cn->Close();
        }
        machineSettings().store().setString(datatest::kMachineKey, PelmoraData::kSettingDatabasePassword,
                                            datatest::SessionDatabase::key());
        root = PelmoraData::Root::create();
        root->setDatabase(sdb->newDatabase());
        // One read unit of work for the whole run, as a window's refresh holds one.
        unit = root->StartTransaction(false, QStringLiteral("EventsBench"));
        events = root->CreateEvents();
        events->events().connect(&collector);
        // After the Root: it registers the stored queries whose texts the raw clients run.
        if (e == datatest::Engine::Postgres)
            raw = std::make_unique<RawLibpq>(sdb->libpqConnInfo());
        else
            raw = std::make_unique<PlainSqlite>(plain);
    }
    ~Side()
    {
        raw.reset();
        events.reset();
        if (unit)
            unit->Done(false, true);
        unit.reset();
        root.reset();
        sdb.reset();
    }

    // An unencrypted copy of the keyed file, written by SQLCipher itself.
    QString plainCopy(ado::Connection& cn)
    {
        plainDir = std::make_unique<QTemporaryDir>();
        const QString path = plainDir->filePath(QStringLiteral("plain.db"));
        // The layer's connections never create files: the copy starts as an empty one.
        QFile(path).open(QIODevice::WriteOnly);
        cn.Execute(QStringLiteral("ATTACH DATABASE '%1' AS plain KEY ''").arg(QString(path).replace(u'\'', QStringLiteral("''"))));
        cn.Execute(QStringLiteral("SELECT sqlcipher_export('plain')"));
        cn.Execute(QStringLiteral("DETACH DATABASE plain"));
        return path;
    }

    std::string label() const { return datatest::engineName(engine); }
};

using pelmorabench::MedianReporter;

void registerSide(Side& s)
{
    const std::string p = s.label() + "/";
    benchmark::RegisterBenchmark((p + "Enumerate").c_str(),
                                 [&s](benchmark::State& state) {
                                     int32_t listed = 0;
                                     for (auto _ : state) {
                                         listed = s.events->Enumerate(kGroup, kMonthStart, kMonthStop);
                                         benchmark::DoNotOptimize(s.collector.items.data());
                                     }
                                     state.counters["listed"] = listed;
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(9);
    auto rows = [](benchmark::State& state, const std::function<size_t(std::vector<RawRow>&)>& read) {
        std::vector<RawRow> out;
        size_t n = 0;
        for (auto _ : state) {
            n = read(out);
            benchmark::DoNotOptimize(out.data());
        }
        state.counters["rows"] = static_cast<double>(n);
    };
    benchmark::RegisterBenchmark((p + "StoredQueries").c_str(),
                                 [&s, rows](benchmark::State& state) {
                                     rows(state, [&s](std::vector<RawRow>& out) { return storedRead(*s.root, out); });
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(9);
    benchmark::RegisterBenchmark((p + "Raw").c_str(),
                                 [&s, rows](benchmark::State& state) {
                                     rows(state, [&s](std::vector<RawRow>& out) { return s.raw->read(out); });
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(9);
    // Each stored query on its own through the layer: 0 the stored activities, 1 the rule rows,
    // 2 the exception rows.
    benchmark::RegisterBenchmark((p + "StoredQuery").c_str(),
                                 [&s, rows](benchmark::State& state) {
                                     const int64_t which = state.range(0);
                                     rows(state, [&s, which](std::vector<RawRow>& out) {
                                         out.clear();
                                         if (which == 0)
                                             readStored(*s.root, out);
                                         else if (which == 1)
                                             readRules(*s.root, out);
                                         else
                                             readExceptions(*s.root, out);
                                         return out.size();
                                     });
                                 })
        ->Unit(benchmark::kMillisecond)
        ->DenseRange(0, 2);
}

void printRatios(const Side& s, const MedianReporter& reporter, const char* rawName)
{
    const std::string p = s.label() + "/";
    const double listing = reporter.median(p + "Enumerate");
    const double stored = reporter.median(p + "StoredQueries");
    const double raw = reporter.median(p + "Raw");
    if (listing <= 0 || stored <= 0 || raw <= 0)
        return;
    std::printf("%s: Enumerate %.3f ms, its stored queries alone %.3f ms, the same SQL through %s %.3f ms (medians)\n"
                "%s: Enumerate/stored queries %.2fx (goal 1.2x), Enumerate/raw %.2fx (goal 1.5x)\n",
                s.label().c_str(), listing * 1e3, stored * 1e3, rawName, raw * 1e3, s.label().c_str(),
                listing / stored, listing / raw);
}

} // namespace

int main(int argc, char** argv)
{
    // Every benchmark takes turns with the others, so that a change in the machine's load falls
    // on all of them.
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_enable_random_interleaving=true")};
    bool analyze = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--analyze")
            analyze = true;
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    std::vector<std::unique_ptr<Side>> sides;
    try {
        sides.push_back(std::make_unique<Side>(datatest::Engine::Sqlite, analyze));
        if (pelmoratest::serverConfigured())
            sides.push_back(std::make_unique<Side>(datatest::Engine::Postgres, analyze));
        else
            std::printf("PostgreSQL: not run (%s)\n", pelmoratest::kNoServerText);
        // Seeded and opened before timing; every side must read the same rows every way.
        for (auto& s : sides) {
            std::vector<RawRow> storedRows, rawRows;
            const int32_t listed = s->events->Enumerate(kGroup, kMonthStart, kMonthStop);
            const size_t stored = storedRead(*s->root, storedRows);
            const size_t raw = s->raw->read(rawRows);
            std::printf("%s: Enumerate lists %d activities and occurrences; the stored queries read %zu rows, the raw "
                        "client %zu%s\n",
                        s->label().c_str(), listed, stored, raw,
                        s->engine == datatest::Engine::Postgres ? " (after VACUUM ANALYZE)"
                        : analyze                               ? " (after ANALYZE)"
                                                                : "");
            if (stored != raw || !sameRows(storedRows, rawRows))
                throw std::runtime_error("the raw client read other rows than the stored queries");
            registerSide(*s);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "events_bench: %s\n", e.what());
        return 1;
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (auto& s : sides)
        printRatios(*s, reporter,
                    s->engine == datatest::Engine::Sqlite ? "raw sqlite3 on a plain copy" : "raw libpq");
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %.1f %.1f %.1f\n", load[0], load[1], load[2]);
    benchmark::Shutdown();
    sides.clear();
    return 0;
}
