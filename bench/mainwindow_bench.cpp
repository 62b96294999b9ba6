// A full refresh of the main window against listing the same group and period with
// Events.Enumerate, on one Root and one keyed SQLCipher copy of the empty-database template.
// The main window's test fixture sets the program up (clock, login, settings, resources); on top
// of its Easter week the benchmark seeds, through the data layer's own members,
//   group "Bench": 50 names, 8 types; in the four weeks from Monday 2 March 2026 5,000 activities: 4,200 single ones, 100
//   shared by three names (300) and 25 daily series of 20 occurrences (500).
// The window is offscreen, 1600 x 1000 pixels, at the month scale from Monday 2 March. It times
//   RefreshWindow(0, 0)  the query, the scales, the layout and the repaint;
//   Redraw(4, 5)         the repaint alone;
//   Enumerate            Events.Enumerate of the group's month into a collector that keeps the
//                        values, in a read unit of work as the refresh holds one;
//   RefreshWindow after a change from the week to the month scale, and after the period moved
//                        by a week, each against the listing it needs;
//   RefreshWindow at the week scale against the week's listing;
// interleaved, and prints the medians and refresh/listing (goal: within 1.5x, each).
#include "bench/benchdata.h"
#include "bench/medianreporter.h"
#include "data/Clusters.h"
#include "data/Events.h"
#include "data/Groups.h"
#include "data/Names.h"
#include "data/Root.h"
#include "data/Types.h"
#include "interfaces/IRecurring.h"
#include "platform/com/oledate.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/mainwindow/mainwindowsettings.h"
#include "shell/tests/mainwindow/mainwindowfixture.h"
#include "timegrid/viewports.h"
#include "timegrid/varnettactl.h"

#include <QApplication>
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using pelmorabench::Collector;
using pelmorabench::Lcg;

constexpr int32_t kUsers = 3;
constexpr int32_t kNames = 50;
constexpr int32_t kTypes = 8;
constexpr int32_t kSingles = 4200;
constexpr int32_t kShared = 100; // each shared by three names
constexpr int32_t kSeries = 25;
constexpr int32_t kOccurrences = 20;

double day(int d, int minutes)
{
    return static_cast<double>(com::oleDayNumber(2026, 3, d)) + minutes / 1440.0;
}

class Bench : public mainwindowtest::MainWindowTest {
public:
    void TestBody() override {}
    void setUp() { SetUp(); }
    void tearDown() { TearDown(); }

    void seedBench()
    {
        write([&] {
            auto groups = root->CreateGroups();
            auto people = root->CreateNames();
            auto types = root->CreateTypes();
            auto events = root->CreateEvents();
            auto sets = root->CreateClusters();
            group = groups->AddNew(QStringLiteral("Bench"), kUsers);
            std::vector<int32_t> names, kinds;
            for (int32_t i = 0; i < kNames; ++i) {
                names.push_back(people->AddNew(QStringLiteral("Person %1").arg(i + 1, 2, 10, QLatin1Char('0')),
                                               0xE0E0E0 + (i % 16) * 0x010101, kUsers));
                people->Map(names.back(), group);
            }
            for (int32_t i = 0; i < kTypes; ++i) {
                kinds.push_back(types->AddNew(QStringLiteral("Kind %1").arg(i + 1), 0x203040 * (i + 1) & 0xFFFFFF, kUsers));
                types->Map(kinds.back(), group);
            }
            Lcg rnd;
            auto single = [&](int32_t name) {
                const int d = 2 + rnd.below(28);
                const int from = 7 * 60 + rnd.below(10 * 60);
                const int length = 30 + rnd.below(150);
                return events->AddNew(name, kinds[static_cast<size_t>(rnd.below(kTypes))], day(d, from),
                                      day(d, from + length), QStringLiteral("Activity %1").arg(rnd.below(100000)));
            };
            for (int32_t i = 0; i < kSingles; ++i)
                single(names[static_cast<size_t>(rnd.below(kNames))]);
            for (int32_t i = 0; i < kShared; ++i) {
                const int32_t first = rnd.below(kNames);
                const int32_t set = com::CLng(sets->Create(single(names[static_cast<size_t>(first)])));
                std::vector<com::Variant> others{com::Variant(names[static_cast<size_t>((first + 1) % kNames)]),
                                                 com::Variant(names[static_cast<size_t>((first + 2) % kNames)])};
                sets->Append(set, com::Variant(com::SafeArray::of(std::move(others))));
            }
            for (int32_t i = 0; i < kSeries; ++i) {
                const int from = 8 * 60 + rnd.below(8 * 60);
                const int32_t first = events->AddNew(names[static_cast<size_t>(i * 2)], kinds[0], day(2, from),
                                                     day(2, from + 30), QStringLiteral("Daily check %1").arg(i + 1));
                const int32_t set = com::CLng(sets->Create(first));
                auto daily = root->CreateRecurring(1);
                daily->setDtgStart(day(2, from));
                daily->setDtgStop(day(2, from + 30));
                daily->setCount(kOccurrences);
                daily->setInterval(0);
                sets->setRecurring(set, daily);
            }
        });
    }

    void showBench()
    {
        PelmoraShell::MainWindowSettings::SetGroupScale(0, 0);
        PelmoraShell::frmMain& w = loadWindow();
        w.RefreshWindow(0, 0);
        for (size_t i = 0; i < w.mnuGroupItem.size(); ++i)
            if (w.mnuGroupItem[i]->data().toString().toInt() == group)
                w.SelectGroup(static_cast<int32_t>(i));
        w.mViews->View(4);
        w.mViews->Start(day(2, 0));
        w.RefreshWindow(0, 0);
        QCoreApplication::processEvents();
        listing = root->CreateEvents();
        listing->events().connect(&collector);
    }

    void refresh() { window->RefreshWindow(0, 0); }
    // The scale or the period as a user changes it, outside the timing.
    void showScale(int32_t view) { window->mViews->View(view); }
    void showFrom(double start) { window->mViews->Start(start); }
    double interval() const { return window->mViews->Interval(); }
    int32_t blocks() const { return static_cast<int32_t>(window->vnwMain->NewEnum().size()); }
    int32_t redraw() { return window->Redraw(4, 5); }
    int32_t enumerate() { return enumerate(window->mViews->Start(), window->mViews->Start() + window->mViews->Interval()); }
    int32_t enumerate(double from, double to)
    {
        auto unit = root->StartTransaction(false, QStringLiteral("Bench"));
        const int32_t n = listing->Enumerate(group, from, to);
        unit->Done(false, false);
        return n;
    }

    int32_t group = 0;
    std::shared_ptr<PelmoraData::Events> listing;
    Collector collector;
};

Bench* g_bench = nullptr;

void BM_RefreshWindow(benchmark::State& state)
{
    for (auto _ : state)
        g_bench->refresh();
    // Counted outside the timing: only the refresh is measured.
    state.counters["blocks"] = g_bench->blocks();
}
BENCHMARK(BM_RefreshWindow)->Unit(benchmark::kMillisecond)->Repetitions(9);

// The first month refresh after the scale changed (from the week): what a user waits for when
// picking the month scale.
void BM_RefreshAfterScaleChange(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        g_bench->showScale(3);
        g_bench->refresh();
        g_bench->showScale(4);
        state.ResumeTiming();
        g_bench->refresh();
    }
    state.counters["blocks"] = g_bench->blocks();
}
BENCHMARK(BM_RefreshAfterScaleChange)->Unit(benchmark::kMillisecond)->Repetitions(9);

// The first refresh after the period moved by a week, alternately forward and back.
void BM_RefreshAfterPeriodChange(benchmark::State& state)
{
    bool later = false;
    for (auto _ : state) {
        state.PauseTiming();
        later = !later;
        g_bench->showFrom(day(later ? 9 : 2, 0));
        state.ResumeTiming();
        g_bench->refresh();
    }
    g_bench->showFrom(day(2, 0));
    g_bench->refresh();
    state.counters["blocks"] = g_bench->blocks();
}
BENCHMARK(BM_RefreshAfterPeriodChange)->Unit(benchmark::kMillisecond)->Repetitions(9);

// A full refresh at the week scale (the week from Monday 2 March), against the week's listing.
void BM_RefreshWeek(benchmark::State& state)
{
    g_bench->showScale(3);
    g_bench->refresh();
    for (auto _ : state)
        g_bench->refresh();
    state.counters["blocks"] = g_bench->blocks();
    g_bench->showScale(4);
    g_bench->refresh();
}
BENCHMARK(BM_RefreshWeek)->Unit(benchmark::kMillisecond)->Repetitions(9);

double g_week = 0; // the week scale's interval

void BM_EnumerateWeek(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_bench->enumerate(day(2, 0), day(2, 0) + g_week));
}
BENCHMARK(BM_EnumerateWeek)->Unit(benchmark::kMillisecond)->Repetitions(9);

// The listing the moved period needs: the same two months in turn.
void BM_EnumerateMovedPeriod(benchmark::State& state)
{
    bool later = false;
    const double interval = g_bench->interval();
    for (auto _ : state) {
        later = !later;
        const double from = day(later ? 9 : 2, 0);
        benchmark::DoNotOptimize(g_bench->enumerate(from, from + interval));
    }
}
BENCHMARK(BM_EnumerateMovedPeriod)->Unit(benchmark::kMillisecond)->Repetitions(9);

void BM_Redraw(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_bench->redraw());
}
BENCHMARK(BM_Redraw)->Unit(benchmark::kMillisecond)->Repetitions(9);

void BM_Enumerate(benchmark::State& state)
{
    int32_t listed = 0;
    for (auto _ : state) {
        listed = g_bench->enumerate();
        benchmark::DoNotOptimize(g_bench->collector.items.data());
    }
    state.counters["listed"] = listed;
}
BENCHMARK(BM_Enumerate)->Unit(benchmark::kMillisecond)->Repetitions(9);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_enable_random_interleaving=true")};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    Bench bench;
    bench.setUp();
    bench.seedBench();
    bench.showBench();
    g_bench = &bench;
    bench.showScale(3);
    bench.refresh();
    g_week = bench.interval();
    const int32_t weekListed = bench.enumerate();
    const int32_t weekBlocks = bench.blocks();
    bench.showScale(4);
    const int32_t listed = bench.enumerate();
    bench.refresh();
    std::printf("The group's week lists %d activities and occurrences; the window holds %d blocks\n", weekListed,
                weekBlocks);
    std::printf("The group's month lists %d activities and occurrences; the window holds %d blocks\n", listed,
                bench.blocks());

    pelmorabench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double refresh = reporter.median("BM_RefreshWindow");
    const double redraw = reporter.median("BM_Redraw");
    const double listing = reporter.median("BM_Enumerate");
    const double afterScale = reporter.median("BM_RefreshAfterScaleChange");
    const double afterPeriod = reporter.median("BM_RefreshAfterPeriodChange");
    const double moved = reporter.median("BM_EnumerateMovedPeriod");
    const double week = reporter.median("BM_RefreshWeek");
    const double weekListing = reporter.median("BM_EnumerateWeek");
    if (refresh > 0 && listing > 0)
        std::printf("RefreshWindow(0, 0) %.3f ms, Redraw(4, 5) %.3f ms, Enumerate %.3f ms (medians): "
                    "refresh/listing %.2fx (goal 1.5x)\n",
                    refresh * 1e3, redraw * 1e3, listing * 1e3, refresh / listing);
    if (afterScale > 0 && afterPeriod > 0 && listing > 0 && moved > 0)
        std::printf("first refresh after a change of scale %.3f ms: against its listing %.2fx; after a change of "
                    "period %.3f ms: against its listing (%.3f ms) %.2fx (goal 1.5x each)\n",
                    afterScale * 1e3, afterScale / listing, afterPeriod * 1e3, moved * 1e3, afterPeriod / moved);
    if (week > 0 && weekListing > 0)
        std::printf("week scale: refresh %.3f ms, its listing %.3f ms: %.2fx (goal 1.5x)\n", week * 1e3,
                    weekListing * 1e3, week / weekListing);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %.1f %.1f %.1f\n", load[0], load[1], load[2]);
    benchmark::Shutdown();
    g_bench = nullptr;
    bench.tearDown();
    return 0;
}
