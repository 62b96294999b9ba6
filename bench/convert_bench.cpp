// Converting a release 4.00 Jet 4 file (made by the fixture writer: 200 names, 20 activity
// types, 20,000 activities, some of them shared and some repeating) through Convert into a new
// keyed SQLCipher database made from the template, against the least work that writes the same
// rows: one prepared insert per row in one transaction on the same engine. Prints both medians
// and their ratio (goal: within 10x).
#include "connection/transaction.h"
#include "convert/Converter.h"
#include "convert/tests/oldrelease.h"
#include "data/tests/sessiontest.h"
#include "data/Root.h"
#include "platform/ado/ado.h"
#include "platform/win32/names.h"

#include "bench/medianreporter.h"
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int kNames = 200;
constexpr int kTypes = 20;
constexpr int kEvents = 20000;
// Every 50th activity starts a shared activity of three; every 100th (other) one repeats weekly
// (ten times; a weekly rule keeps no parameter).
constexpr int kSharedEvery = 50;
constexpr int kRuleEvery = 100;
constexpr double kHour = 1.0 / 24.0;

struct Row {
    int id, name, type;
    double start, stop;
    QString text;
    int cluster; // 0: none
};

std::vector<Row> activities()
{
    std::vector<Row> rows;
    rows.reserve(kEvents);
    for (int i = 1; i <= kEvents; ++i) {
        const int first = i - (i - 1) % kSharedEvery;
        const bool shared = (i - first) < 3;
        const double start = 45000.0 + (shared ? first : i) * 0.37;
        // The members of a shared activity differ in their names only: the conversion keeps the
        // first member's type, times and text for all of them.
        rows.push_back({i, 2 + (i % kNames), 1 + ((shared ? first : i) % kTypes), start, start + kHour,
                        QStringLiteral("Aktivitet %1").arg(shared ? first : i), shared ? first : 0});
    }
    return rows;
}

struct Environment {
    QTemporaryDir dir;
    QString oldFile;
    std::unique_ptr<datatest::MachineSettings> settings;
    std::unique_ptr<win32::ScopedLoginName> login;
    std::vector<Row> rows = activities();

    Environment()
    {
        qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toLocal8Bit());
        settings = std::make_unique<datatest::MachineSettings>();
        settings->store().setString(datatest::kMachineKey, PelmoraData::kSettingDatabasePassword,
                                    datatest::SessionDatabase::key());
        login = std::make_unique<win32::ScopedLoginName>(QStringLiteral("converter"));

        converttest::OldDatabase o = converttest::OldDatabase::release400();
        o.row(QStringLiteral("T_Groups"), {1, "Administratorer", 1, 0})
            .row(QStringLiteral("T_Groups"), {2, "Ledere", 1, 0})
            .row(QStringLiteral("T_Groups"), {3, "Brugere", 1, 0})
            .row(QStringLiteral("T_Groups"), {4, "Afdeling", 1, 0});
        for (int t = 1; t <= kTypes; ++t)
            o.row(QStringLiteral("T_Types"), {t, QStringLiteral("Type %1").arg(t), t * 1000, 3});
        for (int n = 2; n < 2 + kNames; ++n) {
            o.row(QStringLiteral("T_Names"), {n, QStringLiteral("Navn %1").arg(n), n, 3});
            o.row(QStringLiteral("T_MapNames"), {n, 4, n});
        }
        for (const Row& r : rows) {
            o.row(QStringLiteral("T_Events"), {r.id, r.text, r.type, r.name, com::Variant(com::OleDate{r.start}),
                                               com::Variant(com::OleDate{r.stop}),
                                               r.cluster ? com::Variant(r.cluster) : com::Variant::null()});
            if (r.cluster == 0 && r.id % kRuleEvery == 0)
                o.row(QStringLiteral("T_Recurring"), {r.id, 2, 10, 0, 0});
        }
        oldFile = dir.filePath(QStringLiteral("Pelmora400.mdb"));
        o.write(oldFile);
    }
};

Environment& env()
{
    static Environment e;
    return e;
}

std::unique_ptr<datatest::SessionDatabase> newDestination()
{
    std::string skip;
    return datatest::SessionDatabase::create(datatest::Engine::Sqlite, skip);
}

// What both sides must have written, by value rather than by id (the conversion gives new ids):
// each activity with its name's and type's texts, times, text and whether it is shared; each
// rule with its activity's text; each name with its groups.
QStringList writtenRows(datatest::SessionDatabase& db)
{
    QStringList rows;
    for (const char* sql : {
             R"(SELECT 'E' || n."NameText" || '|' || t."TypeText" || '|' || e."EvtStart" || '|' || e."EvtStop" || '|' ||
                       e."EvtText" || '|' || (e."EvtCluster" IS NOT NULL)
                FROM "T_Events" e JOIN "T_Names" n ON n."NameID" = e."EvtName" JOIN "T_Types" t ON t."TypeID" = e."EvtType")",
             R"(SELECT 'R' || e."EvtText" || '|' || r."RecurType" || '|' || r."RecurInst" || '|' || r."RecurIval" || '|' ||
                       r."RecurParm" FROM "T_Recurring" r JOIN "T_Events" e ON e."EvtID" = r."RecurEvent")",
             R"(SELECT 'N' || n."NameText" || '|' || n."NameColor" || '|' || g."GroupText" FROM "T_MapNames" m
                JOIN "T_Names" n ON n."NameID" = m."NameID" JOIN "T_Groups" g ON g."GroupID" = m."GroupID"
                WHERE g."GroupText" = 'Afdeling')",
             R"(SELECT 'T' || "TypeText" || '|' || "TypeColor" FROM "T_Types" WHERE "TypeText" LIKE 'Type %')"}) {
        for (const auto& row : db.select(QString::fromUtf8(sql)))
            rows << com::CStr(row.at(0));
    }
    rows.sort();
    return rows;
}

void convertInto(datatest::SessionDatabase& dest)
{
    Environment& e = env();
    auto c = std::make_shared<PelmoraConvert::Converter>();
    c->setDestination(dest.newDatabase());
    auto source = std::make_shared<Velkor::Database>();
    source->setName(e.oldFile);
    c->setSource(source);
    c->setLogFile(e.dir.filePath(QStringLiteral("Convert.LOG")));
    c->Convert();
}

void BM_Convert(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto dest = newDestination();
        state.ResumeTiming();
        convertInto(*dest);
        state.PauseTiming();
        const int32_t converted = com::CLng(dest->select(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Events")")).at(0).at(0));
        if (converted != kEvents)
            state.SkipWithError("the conversion wrote another number of activities");
        dest.reset();
        state.ResumeTiming();
    }
}

// The least work that writes the same rows: one prepared insert per row (types, names, their
// group memberships, activities with their sets, rules) in one transaction, opened on the same
// engine, outside the data layer.
void prepareBaseline(datatest::SessionDatabase& dest)
{
    dest.exec(QStringLiteral(R"(INSERT INTO "T_Groups" ("GroupID", "GroupText", "GroupOwner", "GroupPos") VALUES (4, 'Afdeling', 1, 0))"));
}

void insertRows(const ado::ConnectionPtr& cn)
{
    Environment& e = env();
    auto prepared = [&](const QString& sql, int count) {
        auto cmd = std::make_shared<ado::Command>();
        cmd->setActiveConnection(cn);
        cmd->setCommandType(ado::adCmdText);
        cmd->setCommandText(sql);
        for (int i = 0; i < count; ++i)
            cmd->parameters().Append(cmd->CreateParameter());
        return cmd;
    };
    auto run = [](const ado::CommandPtr& cmd, std::initializer_list<com::Variant> values) {
        int i = 0;
        for (const com::Variant& v : values)
            cmd->parameters().Item(i++)->setValue(v);
        cmd->Execute();
    };
    cn->BeginTrans();
    auto type = prepared(QStringLiteral(R"(INSERT INTO "T_Types" ("TypeID", "TypeText", "TypeColor", "TypeOwner") VALUES (?, ?, ?, 3))"), 3);
    for (int t = 1; t <= kTypes; ++t)
        run(type, {com::Variant(t), com::Variant(QStringLiteral("Type %1").arg(t)), com::Variant(t * 1000)});
    auto name = prepared(QStringLiteral(R"(INSERT INTO "T_Names" ("NameID", "NameText", "NameColor", "NameOwner") VALUES (?, ?, ?, 3))"), 3);
    auto member = prepared(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (?, 4, ?))"), 2);
    for (int n = 2; n < 2 + kNames; ++n) {
        run(name, {com::Variant(n), com::Variant(QStringLiteral("Navn %1").arg(n)), com::Variant(n)});
        run(member, {com::Variant(n), com::Variant(n)});
    }
    auto event = prepared(QStringLiteral(R"(INSERT INTO "T_Events" ("EvtID", "EvtText", "EvtType", "EvtName", "EvtStart", "EvtStop", "EvtCluster") VALUES (?, ?, ?, ?, ?, ?, ?))"), 7);
    auto rule = prepared(QStringLiteral(R"(INSERT INTO "T_Recurring" ("RecurEvent", "RecurType", "RecurInst", "RecurIval", "RecurParm") VALUES (?, 2, 10, 0, 0))"), 1);
    for (const Row& r : e.rows) {
        run(event, {com::Variant(r.id), com::Variant(r.text), com::Variant(r.type), com::Variant(r.name),
                    com::Variant(com::OleDate{r.start}), com::Variant(com::OleDate{r.stop}),
                    r.cluster ? com::Variant(r.cluster) : com::Variant::null()});
        if (r.cluster == 0 && r.id % kRuleEvery == 0)
            run(rule, {com::Variant(r.id)});
    }
    cn->CommitTrans();
}

void BM_Baseline(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto dest = newDestination();
        prepareBaseline(*dest);
        ado::ConnectionPtr cn = dest->open();
        state.ResumeTiming();
        insertRows(cn);
        state.PauseTiming();
        // Both sides must have written the same activities.
        const int32_t written = com::CLng(dest->select(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Events")")).at(0).at(0));
        if (written != kEvents)
            state.SkipWithError("the baseline wrote another number of activities");
        cn->Close();
        dest.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

// Before any timing: one run of each side, and the rows they wrote compared by value.
bool sameRows()
{
    auto converted = newDestination();
    convertInto(*converted);
    auto inserted = newDestination();
    prepareBaseline(*inserted);
    {
        ado::ConnectionPtr cn = inserted->open();
        insertRows(cn);
        cn->Close();
    }
    const QStringList a = writtenRows(*converted);
    const QStringList b = writtenRows(*inserted);
    std::printf("rows written by each side: %lld and %lld, %s\n", static_cast<long long>(a.size()),
                static_cast<long long>(b.size()), a == b ? "the same" : "DIFFERENT");
    for (qsizetype i = 0; a != b && i < qMin(a.size(), b.size()); ++i) {
        if (a.at(i) != b.at(i)) {
            std::printf("first difference: %s | %s\n", qPrintable(a.at(i)), qPrintable(b.at(i)));
            break;
        }
    }
    return a == b && a.size() > kEvents;
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!sameRows())
        return 1;
    pelmorabench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double convert = reporter.median("BM_Convert");
    const double baseline = reporter.median("BM_Baseline");
    std::printf("\nconvert %d activities:   %.1f ms\n", kEvents, convert * 1e3);
    std::printf("insert rows (baseline):  %.1f ms\n", baseline * 1e3);
    if (baseline > 0)
        std::printf("convert/baseline: %.2fx (goal: within 10x)\n", convert / baseline);
    benchmark::Shutdown();
    return 0;
}
