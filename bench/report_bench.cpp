// The search dialog's Find against the data layer's search on its own: RepDefault.FetchData inside
// its read-write unit of work followed by loading the grid's model, against Events.EnumerateMatch
// with a listener that only counts, on the 200,000-activity database of the activity benchmarks
// (bench/eventsseed.h), in one process. Cases: a text found in about 1 % of the activities over
// every group and the whole span; any text for one group's month; any text for one group over the
// whole span (tens of thousands of rows: shows whether the result table grows linearly).
// Prints both medians of each case and Find/EnumerateMatch (goal 1.2x).
#include "bench/eventsseed.h"
#include "bench/medianreporter.h"
#include "connection/transaction.h"
#include "data/Events.h"
#include "data/Root.h"
#include "data/modPelmoraData.h"
#include "data/tests/sessiontest.h"
#include "reports/RepDefault.h"
#include "reports/ctlRepDefault.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pelmorabench::eventsseed;

struct Case {
    const char* label;
    QString text;
    int32_t group;
    double t0, t1;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        {"text, all groups, whole span", QStringLiteral("Activity 77"), 0, kSpanStart, kSpanStop},
        {"any text, one group's month", QString(), kGroup, kMonthStart, kMonthStop - 1},
        {"any text, one group, whole span", QString(), kGroup, kSpanStart, kSpanStop},
    };
    return all;
}

class Counter : public PelmoraData::EventsEvents {
public:
    int64_t found = 0;
    void OnClear() override { found = 0; }
    void OnFind(int32_t, int32_t, const QString&, const QString&, double, double, const QString&) override { ++found; }
};

struct Fixture {
    datatest::MachineSettings settings;
    std::unique_ptr<datatest::SessionDatabase> sdb;
    PelmoraData::RootPtr root;

    Fixture()
    {
        std::string skip;
        sdb = datatest::SessionDatabase::create(datatest::Engine::Sqlite, skip);
        Seed(sdb->newDatabase()->Name(), false);
        settings.store().setString(datatest::kMachineKey, PelmoraData::kSettingDatabasePassword,
                                   datatest::SessionDatabase::key());
        root = PelmoraData::Root::create();
        root->setDatabase(sdb->newDatabase());
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_Find(benchmark::State& state, size_t which)
{
    const Case& c = cases()[which];
    Fixture& f = fixture();
    auto rep = std::make_shared<PelmoraRpt::RepDefault>();
    rep->setRoot(f.root);
    rep->MatchText = c.text;
    rep->GroupID = c.group;
    rep->IvalT0 = c.t0;
    rep->IvalT1 = c.t1;
    PelmoraRpt::ResultModel model;
    model.setCommand(rep);
    for (auto _ : state) {
        auto unit = f.root->StartTransaction(true, QStringLiteral("RepDefault.FetchData"));
        rep->FetchData();
        unit->Done(false, false);
        model.refresh();
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = model.rowCount();
}

void BM_EnumerateMatch(benchmark::State& state, size_t which)
{
    const Case& c = cases()[which];
    Fixture& f = fixture();
    Counter counter;
    for (auto _ : state) {
        auto unit = f.root->StartTransaction(true, QStringLiteral("EnumerateMatch"));
        auto events = f.root->CreateEvents();
        const int cookie = events->events().connect(&counter);
        events->EnumerateMatch(c.text, c.group, 0, PelmoraRpt::RepDefault::SearchStart(c.t0),
                               PelmoraRpt::RepDefault::SearchEnd(c.t1));
        events->events().disconnect(cookie);
        unit->Done(false, false);
        benchmark::DoNotOptimize(counter.found);
    }
    state.counters["rows"] = static_cast<double>(counter.found);
}

using pelmorabench::MedianReporter;

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_enable_random_interleaving=true")};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    // One pair per case, each under its own name, so the medians stay apart.
    for (size_t i = 0; i < cases().size(); ++i) {
        benchmark::RegisterBenchmark(("Find_" + std::to_string(i)).c_str(), BM_Find, i)
            ->Unit(benchmark::kMillisecond)->Repetitions(5);
        benchmark::RegisterBenchmark(("EnumerateMatch_" + std::to_string(i)).c_str(), BM_EnumerateMatch, i)
            ->Unit(benchmark::kMillisecond)->Repetitions(5);
    }
    fixture(); // seeded before timing
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (size_t i = 0; i < cases().size(); ++i) {
        const double find = reporter.median("Find_" + std::to_string(i));
        const double search = reporter.median("EnumerateMatch_" + std::to_string(i));
        if (find > 0 && search > 0)
            std::printf("%s: Find %.3f ms, EnumerateMatch %.3f ms (medians): Find/EnumerateMatch %.2fx (goal 1.2x)\n",
                        cases()[i].label, find * 1e3, search * 1e3, find / search);
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %.1f %.1f %.1f\n", load[0], load[1], load[2]);
    benchmark::Shutdown();
    return 0;
}
