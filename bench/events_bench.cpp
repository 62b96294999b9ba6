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

constexpr int32_t kGroup = 4;
constexpr int32_t kOtherGroup = 5;
constexpr int32_t kGroupNames = 20;
constexpr int32_t kOtherNames = 100;
constexpr int32_t kTypes = 3;
constexpr int32_t kSeries = 200;
constexpr int32_t kMonthSingles = 2000;
constexpr int32_t kTotalEvents = 200000;
// Of the filler, the share that belongs to the group's names (outside the month).
constexpr int32_t kGroupFiller = 80000;
constexpr double kHour = 1.0 / 24.0;

const double kMonthStart = com::oleDayNumber(2026, 3, 1);
const double kMonthStop = com::oleDayNumber(2026, 4, 1);
// The filler's span: ten years before the month and one after it.
const double kSpanStart = com::oleDayNumber(2016, 3, 1);
const double kSpanStop = com::oleDayNumber(2027, 4, 1);

// A fixed sequence, so that every run seeds the same database.
class Lcg {
public:
    uint32_t next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(m_state >> 33);
    }
    int32_t below(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint32_t>(n)); }

private:
    uint64_t m_state = 0x5eed;
};

// Prepared inserts on the seeding connection.
class Inserter {
public:
    Inserter(const ado::ConnectionPtr& cn, const QString& sql, std::vector<ado::DataType> types)
        : m_types(std::move(types))
    {
        m_cmd = std::make_shared<ado::Command>();
        m_cmd->setActiveConnection(cn);
        m_cmd->setCommandText(sql);
        m_cmd->setCommandType(ado::adCmdText);
        for (ado::DataType t : m_types)
            m_cmd->parameters().Append(
                m_cmd->CreateParameter(QString(), t, ado::adParamInput, t == ado::DataType::adVarWChar ? 255 : 0));
    }
    void operator()(std::initializer_list<com::Variant> values)
    {
        int i = 0;
        for (const com::Variant& v : values)
            m_cmd->parameters().Item(i++)->setValue(v);
        m_cmd->Execute();
    }

private:
    std::vector<ado::DataType> m_types;
    ado::CommandPtr m_cmd;
};

com::Variant date(double d)
{
    return com::Variant(com::OleDate{com::roundOleToSecond(d)});
}

void seed(const QString& path, bool analyze)
{
    auto cn = std::make_shared<ado::Connection>();
    cn->setProvider(ado::kJetProvider);
    cn->setProperty(QStringLiteral("Data Source"), com::Variant(path));
    cn->setProperty(QStringLiteral("Jet OLEDB:Database Password"), com::Variant(datatest::SessionDatabase::key()));
    cn->Open();
    cn->BeginTrans();

    cn->Execute(QStringLiteral(R"(INSERT INTO "T_Groups" ("GroupID", "GroupText", "GroupOwner", "GroupPos")
VALUES (%1, 'Bench', 3, 1), (%2, 'Others', 3, 2))")
                    .arg(kGroup)
                    .arg(kOtherGroup));
    Inserter name(cn, QStringLiteral(R"(INSERT INTO "T_Names" ("NameID", "NameText", "NameOwner", "NameColor") VALUES (?, ?, 3, 0))"),
                  {ado::DataType::adInteger, ado::DataType::adVarWChar});
    Inserter mapName(cn, QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (?, ?, ?))"),
                     {ado::DataType::adInteger, ado::DataType::adInteger, ado::DataType::adInteger});
    // Names 2-21 are the group's, 22-121 the other group's.
    for (int32_t i = 0; i < kGroupNames + kOtherNames; ++i) {
        const int32_t id = 2 + i;
        name({com::Variant(id), com::Variant(QStringLiteral("Person %1").arg(id))});
        mapName({com::Variant(id), com::Variant(i < kGroupNames ? kGroup : kOtherGroup), com::Variant(i + 1)});
    }
    cn->Execute(QStringLiteral(R"(INSERT INTO "T_Types" ("TypeID", "TypeText", "TypeColor", "TypeOwner")
VALUES (1, 'Meeting', 0, 3), (2, 'Holiday', 0, 3), (3, 'Travel', 0, 3))"));
    for (int32_t g : {kGroup, kOtherGroup})
        cn->Execute(QStringLiteral(R"(INSERT INTO "T_MapTypes" ("TypeID", "GroupID", "Pos") VALUES (1, %1, 1), (2, %1, 2), (3, %1, 3))")
                        .arg(g));

    Inserter event(cn, QStringLiteral(R"(INSERT INTO "T_Events" ("EvtID", "EvtName", "EvtType", "EvtStart", "EvtStop", "EvtText")
VALUES (?, ?, ?, ?, ?, ?))"),
                   {ado::DataType::adInteger, ado::DataType::adInteger, ado::DataType::adInteger, ado::DataType::adDate,
                    ado::DataType::adDate, ado::DataType::adVarWChar});
    Inserter recur(cn, QStringLiteral(R"(INSERT INTO "T_Recurring" ("RecurEvent", "RecurType", "RecurInst", "RecurIval", "RecurParm")
VALUES (?, ?, ?, ?, ?))"),
                   {ado::DataType::adInteger, ado::DataType::adInteger, ado::DataType::adInteger,
                    ado::DataType::adInteger, ado::DataType::adInteger});
    auto add = [&](int32_t id, int32_t nameId, int32_t type, double t0, double t1, const QString& text) {
        event({com::Variant(id), com::Variant(nameId), com::Variant(type), date(t0), date(t1), com::Variant(text)});
    };
    auto rule = [&](int32_t id, int32_t kind, int32_t inst, int32_t ival, int32_t parm) {
        recur({com::Variant(id), com::Variant(kind), com::Variant(inst), com::Variant(ival), com::Variant(parm)});
    };

    Lcg rnd;
    int32_t nextId = 1;
    int32_t singles = 0;
    // The series, keys 1-200; their replacements come first among the month's stored activities.
    for (int32_t i = 0; i < kSeries; ++i) {
        const int32_t id = nextId++;
        const int32_t nameId = 2 + i % kGroupNames;
        const int32_t type = 1 + i % kTypes;
        const double hour = (8 + i % 9) * kHour;
        const QString text = QStringLiteral("Series %1").arg(id);
        switch (i % 4) {
        case 0: { // daily, ten days inside the month; every other one loses its 4th day
            const double t0 = kMonthStart + i % 18 + hour;
            add(id, nameId, type, t0, t0 + kHour, text);
            rule(id, 1, 10, 0, 0);
            if (i % 8 == 0)
                rule(id, 0, 4, 0, 0);
            break;
        }
        case 1: { // weekly since January 2025; every other one has this month's first replaced
            const double t0 = com::oleDayNumber(2025, 1, 6) + i % 7 + hour;
            add(id, nameId, type, t0, t0 + 1.5 * kHour, text);
            rule(id, 2, 200, 0, 0);
            if (i % 8 == 1) {
                const int32_t n = static_cast<int32_t>((kMonthStart - t0) / 7) + 2;
                const double moved = t0 + 7.0 * (n - 1) + 2 * kHour;
                const int32_t replacement = kSeries + 1 + singles++;
                add(replacement, nameId, type, moved, moved + kHour, text + QStringLiteral(" moved"));
                rule(id, 0, n, 0, replacement);
            }
            break;
        }
        case 2: { // every second week since June 2025
            const double t0 = com::oleDayNumber(2025, 6, 2) + i % 14 + hour;
            add(id, nameId, type, t0, t0 + 2 * kHour, text);
            rule(id, 2, 100, 1, 0);
            break;
        }
        default: { // monthly since 2024
            const double t0 = com::oleDayNumber(2024, 1, 1 + i % 28) + hour;
            add(id, nameId, type, t0, t0 + kHour, text);
            rule(id, 3, 60, 0, 0);
            break;
        }
        }
    }
    nextId = kSeries + 1 + singles;
    // The rest of the month's stored activities; a few run across its start or end.
    for (; singles < kMonthSingles; ++singles) {
        const int32_t id = nextId++;
        double t0 = kMonthStart + rnd.below(31) + (7 + rnd.below(11)) * kHour;
        double t1 = t0 + (1 + rnd.below(6)) * 0.5 * kHour;
        if (singles % 100 == 0) {
            t0 = kMonthStart - 1;
            t1 = kMonthStart + 1;
        } else if (singles % 100 == 50) {
            t0 = kMonthStop - 1;
            t1 = kMonthStop + 2;
        }
        add(id, 2 + rnd.below(kGroupNames), 1 + rnd.below(kTypes), t0, t1, QStringLiteral("Activity %1").arg(id));
    }
    // Filler: the group's names in the ten years before the month (one in ten in the year after it,
    // planned ahead), then the other group's names anywhere in those eleven years.
    const int32_t pastDays = static_cast<int32_t>(kMonthStart - 1 - kSpanStart);
    const int32_t allDays = static_cast<int32_t>(kSpanStop - kSpanStart);
    for (int32_t k = 0; nextId <= kTotalEvents; ++k) {
        const int32_t id = nextId++;
        const bool ours = k < kGroupFiller;
        double day = 0;
        if (!ours)
            day = kSpanStart + rnd.below(allDays);
        else if (k % 10 != 0)
            day = kSpanStart + rnd.below(pastDays);
        else
            day = kMonthStop + 1 + rnd.below(365);
        const double t0 = day + (7 + rnd.below(11)) * kHour;
        const int32_t nameId = ours ? 2 + rnd.below(kGroupNames) : 2 + kGroupNames + rnd.below(kOtherNames);
        add(id, nameId, 1 + rnd.below(kTypes), t0, t0 + kHour, QStringLiteral("Activity %1").arg(id));
    }
    cn->CommitTrans();
    // The program never runs ANALYZE, so by default the planner works without statistics, as it
    // does in the field.
    if (analyze)
        cn->Execute(QStringLiteral("ANALYZE"));
    cn->Close();
}

// What a window of the program does with each OnAdd: keeps the values.
class Collector : public PelmoraData::EventsEvents {
public:
    struct Item {
        int32_t key, instance, nameId, typeId;
        double t0, t1;
        QString text;
    };
    std::vector<Item> items;
    void OnClear() override { items.clear(); }
    void OnAdd(int32_t Key, int32_t Instance, int32_t NameID, int32_t TypeID, double DtgStart, double DtgStop,
               const QString& Text) override
    {
        items.push_back({Key, Instance, NameID, TypeID, DtgStart, DtgStop, Text});
    }
};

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
        seed(sdb->newDatabase()->Name(), analyze);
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
