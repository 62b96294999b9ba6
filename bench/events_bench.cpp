// Events.Enumerate for one group's month against reading the same rows with the stored queries
// it runs, on their own, through the same Root and connection: the group's stored activities
// (spEventQueryByGroup), its rule rows (spRecurQueryByGroup) and each series' exception rows
// (spRecurQueryByEvent). Both run in one process on one keyed SQLCipher copy of the
// empty-database template, seeded with
//   group 4 "Bench": 20 names, 3 types; in March 2026 2,000 stored activities (25 of them
//     replacements of a series occurrence) and 200 series (daily, weekly and monthly; 25 with a
//     replaced occurrence and 25 with a removed one);
//   filler up to 200,000 activities: the group's names in the ten years before the month and a
//     few in the year after it, and 100 names of group 5 "Others" over all eleven years.
// Prints both medians and Enumerate/raw at the end, with each query's own time before them.
// --analyze gathers the planner's statistics after seeding; the program itself never does.
#include "connection/database.h"
#include "connection/transaction.h"
#include "data/Events.h"
#include "data/Root.h"
#include "data/modEventSql.h"
#include "data/modPelmoraData.h"
#include "data/tests/sessiontest.h"
#include "platform/ado/ado.h"
#include "platform/com/oledate.h"

#include <QString>
#include <algorithm>
#include "bench/eventsseed.h"
#include "bench/benchdata.h"
#include "bench/medianreporter.h"
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using PelmoraData::eventsql::Param;
using namespace pelmorabench::eventsseed;
using pelmorabench::Collector;

struct Fixture {
    datatest::MachineSettings settings;
    std::unique_ptr<datatest::SessionDatabase> sdb;
    PelmoraData::RootPtr root;
    Velkor::TransactionPtr unit;
    PelmoraData::EventsPtr events;
    Collector collector;

    // Set by --analyze before the fixture is made.
    static inline bool analyze = false;

    Fixture()
    {
        std::string skip;
        sdb = datatest::SessionDatabase::create(datatest::Engine::Sqlite, skip);
        Seed(sdb->newDatabase()->Name(), analyze);
        settings.store().setString(datatest::kMachineKey, PelmoraData::kSettingDatabasePassword,
                                   datatest::SessionDatabase::key());
        root = PelmoraData::Root::create();
        root->setDatabase(sdb->newDatabase());
        // One read unit of work for the whole run, as a window's refresh holds one.
        unit = root->StartTransaction(false, QStringLiteral("EventsBench"));
        events = root->CreateEvents();
        events->events().connect(&collector);
    }
    ~Fixture()
    {
        events.reset();
        if (unit)
            unit->Done(false, true);
        unit.reset();
        root.reset();
        sdb.reset();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Plain field reads, as a caller of the stored queries would write them.
int32_t longOf(const ado::Fields& f, const QString& name)
{
    const com::Variant& v = f.Item(name).Value();
    return v.isNull() ? 0 : com::CLng(v);
}

double dateOf(const ado::Fields& f, const QString& name)
{
    const com::Variant& v = f.Item(name).Value();
    return v.isNull() ? 0.0 : com::CDate(v);
}

QString textOf(const ado::Fields& f, const QString& name)
{
    const com::Variant& v = f.Item(name).Value();
    return v.isNull() ? QString() : v.stringValue();
}

struct RawRow {
    int32_t key, nameId, typeId;
    double t0, t1;
    QString text;
    int32_t kind = 0, inst = 0, ival = 0, parm = 0;
};

const QString kEvtID = QStringLiteral("EvtID"), kEvtName = QStringLiteral("EvtName"),
              kEvtType = QStringLiteral("EvtType"), kEvtStart = QStringLiteral("EvtStart"),
              kEvtStop = QStringLiteral("EvtStop"), kEvtText = QStringLiteral("EvtText"),
              kRecurEvent = QStringLiteral("RecurEvent"), kRecurType = QStringLiteral("RecurType"),
              kRecurInst = QStringLiteral("RecurInst"), kRecurIval = QStringLiteral("RecurIval"),
              kRecurParm = QStringLiteral("RecurParm");

RawRow storedRow(const ado::Fields& f)
{
    return RawRow{longOf(f, kEvtID), longOf(f, kEvtName), longOf(f, kEvtType), dateOf(f, kEvtStart),
                  dateOf(f, kEvtStop), textOf(f, kEvtText)};
}

void readRule(const ado::Fields& f, RawRow& r)
{
    r.kind = longOf(f, kRecurType);
    r.inst = longOf(f, kRecurInst);
    r.ival = longOf(f, kRecurIval);
    r.parm = longOf(f, kRecurParm);
}

// The group's stored activities in the month.
void readStored(PelmoraData::Root& root, std::vector<RawRow>& out)
{
    ado::RecordsetPtr rs = PelmoraData::eventsql::open(
        root, QStringLiteral("spEventQueryByGroup"),
        {Param::number(kGroup), Param::date(kMonthStart), Param::date(kMonthStop)});
    for (; !rs->isEOF(); rs->MoveNext())
        out.push_back(storedRow(rs->fields()));
    rs->Close();
}

// The group's rule rows; their keys go to `keys`.
void readRules(PelmoraData::Root& root, std::vector<RawRow>& out, std::vector<int32_t>& keys)
{
    ado::RecordsetPtr rs = PelmoraData::eventsql::open(
        root, QStringLiteral("spRecurQueryByGroup"),
        {Param::number(kGroup), Param::date(kMonthStart), Param::date(kMonthStop)});
    for (; !rs->isEOF(); rs->MoveNext()) {
        RawRow r = storedRow(rs->fields());
        readRule(rs->fields(), r);
        keys.push_back(r.key);
        out.push_back(std::move(r));
    }
    rs->Close();
}

// Each series' recurrence rows, one query per series.
void readExceptions(PelmoraData::Root& root, const std::vector<int32_t>& keys, std::vector<RawRow>& out)
{
    for (int32_t key : keys) {
        ado::RecordsetPtr rs =
            PelmoraData::eventsql::open(root, QStringLiteral("spRecurQueryByEvent"), {Param::number(key)});
        for (; !rs->isEOF(); rs->MoveNext()) {
            RawRow r{longOf(rs->fields(), kRecurEvent), 0, 0, 0, 0, QString()};
            readRule(rs->fields(), r);
            out.push_back(std::move(r));
        }
        rs->Close();
    }
}

// The three stored queries of the listing, every row read and kept; returns the rows read.
size_t rawRead(PelmoraData::Root& root, std::vector<RawRow>& out)
{
    out.clear();
    std::vector<int32_t> keys;
    readStored(root, out);
    readRules(root, out, keys);
    readExceptions(root, keys, out);
    return out.size();
}

void BM_Enumerate(benchmark::State& state)
{
    Fixture& f = fixture();
    int32_t listed = 0;
    for (auto _ : state) {
        listed = f.events->Enumerate(kGroup, kMonthStart, kMonthStop);
        benchmark::DoNotOptimize(f.collector.items.data());
    }
    state.counters["listed"] = listed;
}
BENCHMARK(BM_Enumerate)->Unit(benchmark::kMillisecond)->Repetitions(9);

void BM_RawStoredQueries(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<RawRow> rows;
    size_t read = 0;
    for (auto _ : state) {
        read = rawRead(*f.root, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = static_cast<double>(read);
}
BENCHMARK(BM_RawStoredQueries)->Unit(benchmark::kMillisecond)->Repetitions(9);

// Each query of the raw read on its own: 0 the stored activities, 1 the rule rows, 2 the
// exception rows of every series (one query each).
void BM_StoredQuery(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<RawRow> rows;
    std::vector<int32_t> keys;
    readRules(*f.root, rows, keys);
    for (auto _ : state) {
        rows.clear();
        std::vector<int32_t> unused;
        switch (state.range(0)) {
        case 0:
            readStored(*f.root, rows);
            break;
        case 1:
            readRules(*f.root, rows, unused);
            break;
        default:
            readExceptions(*f.root, keys, rows);
            break;
        }
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_StoredQuery)->Unit(benchmark::kMillisecond)->DenseRange(0, 2);

using pelmorabench::MedianReporter;

} // namespace

int main(int argc, char** argv)
{
    // Enumerate and the raw read take turns, so that a change in the machine's load falls on both.
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_enable_random_interleaving=true")};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--analyze")
            Fixture::analyze = true;
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    Fixture& f = fixture(); // seeded before timing
    {
        std::vector<RawRow> rows;
        const int32_t listed = f.events->Enumerate(kGroup, kMonthStart, kMonthStop);
        std::printf("Enumerate lists %d activities and occurrences; the stored queries read %zu rows%s\n", listed,
                    rawRead(*f.root, rows), Fixture::analyze ? " (after ANALYZE)" : "");
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double listing = reporter.median("BM_Enumerate");
    const double raw = reporter.median("BM_RawStoredQueries");
    if (listing > 0 && raw > 0)
        std::printf("Enumerate %.3f ms, stored queries alone %.3f ms (medians): Enumerate/raw %.2fx (goal 2x)\n",
                    listing * 1e3, raw * 1e3, listing / raw);
    benchmark::Shutdown();
    return 0;
}
