// Expanding a daily and a weekly rule over ten years, occurrence by occurrence, with our rules and
// with libical's recurrence iterator on the same rule. Monthly rules are left out: our month-end
// clamping has no RRULE equivalent. Both sides' occurrences (count, day and time of each) are
// checked equal first; nine interleaved repetitions, medians of wall time, ours/libical (goal 2x).
#include "bench/medianreporter.h"
#include "data/recur/recur.h"
#include "platform/com/oledate.h"

#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <map>
#include <string>

namespace {

constexpr double kStart = 45292.375; // 2024-01-01 09:00
constexpr double kStop = 45292.4375; // 10:30

void expandOurs(benchmark::State& state, int32_t mode, int32_t count)
{
    auto rule = PelmoraData::NewRecurring(mode);
    rule->setDtgStart(kStart);
    rule->setDtgStop(kStop);
    rule->setInterval(0);
    rule->setCount(count);
    for (auto _ : state) {
        double t0 = 0, t1 = 0, last = 0;
        for (int32_t n = 1; rule->Instance(n, t0, t1); ++n)
            last = t0;
        benchmark::DoNotOptimize(last);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void expandLibical(benchmark::State& state, const char* rrule, int32_t count)
{
    const icalrecurrencetype recur = icalrecurrencetype_from_string(rrule);
    const icaltimetype start = icaltime_from_string("20240101T090000");
    for (auto _ : state) {
        icalrecur_iterator* it = icalrecur_iterator_new(recur, start);
        int n = 0;
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it))
            ++n;
        icalrecur_iterator_free(it);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_DailyOurs(benchmark::State& s) { expandOurs(s, PelmoraInterfaces::ermDaily, 3653); }
void BM_DailyLibical(benchmark::State& s) { expandLibical(s, "FREQ=DAILY;COUNT=3653", 3653); }
void BM_WeeklyOurs(benchmark::State& s) { expandOurs(s, PelmoraInterfaces::ermWeekly, 522); }
void BM_WeeklyLibical(benchmark::State& s) { expandLibical(s, "FREQ=WEEKLY;COUNT=522", 522); }

BENCHMARK(BM_DailyOurs)->Repetitions(9);
BENCHMARK(BM_DailyLibical)->Repetitions(9);
BENCHMARK(BM_WeeklyOurs)->Repetitions(9);
BENCHMARK(BM_WeeklyLibical)->Repetitions(9);

// Every occurrence's start and end (OLE dates) of our rule.
std::vector<std::pair<double, double>> occurrencesOurs(int32_t mode, int32_t count)
{
    auto rule = PelmoraData::NewRecurring(mode);
    rule->setDtgStart(kStart);
    rule->setDtgStop(kStop);
    rule->setInterval(0);
    rule->setCount(count);
    std::vector<std::pair<double, double>> out;
    double t0 = 0, t1 = 0;
    while (rule->Instance(static_cast<int32_t>(out.size()) + 1, t0, t1))
        out.emplace_back(t0, t1);
    return out;
}

// Every occurrence's start of libical's iterator, as OLE dates.
std::vector<double> occurrencesLibical(const char* rrule)
{
    icalrecur_iterator* it = icalrecur_iterator_new(icalrecurrencetype_from_string(rrule), icaltime_from_string("20240101T090000"));
    std::vector<double> out;
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it))
        out.push_back(com::oleDayNumber(t.year, t.month, t.day) + (t.hour * 3600 + t.minute * 60 + t.second) / 86400.0);
    icalrecur_iterator_free(it);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // Both sides must give every occurrence of the rule before either is timed.
    const struct {
        const char* name;
        int32_t mode;
        const char* rrule;
        int32_t count;
    } rules[] = {{"Daily", PelmoraInterfaces::ermDaily, "FREQ=DAILY;COUNT=3653", 3653},
                 {"Weekly", PelmoraInterfaces::ermWeekly, "FREQ=WEEKLY;COUNT=522", 522}};
    // Same count, and every occurrence on the same day and time (to the second), lasting as the
    // rule's first.
    for (const auto& r : rules) {
        const auto ours = occurrencesOurs(r.mode, r.count);
        const auto theirs = occurrencesLibical(r.rrule);
        std::printf("%s: %zu occurrences ours, %zu libical (rule: %d)\n", r.name, ours.size(), theirs.size(), r.count);
        if (ours.size() != static_cast<size_t>(r.count) || theirs.size() != ours.size()) {
            std::fprintf(stderr, "recur_bench: the occurrence counts differ\n");
            return 1;
        }
        for (size_t i = 0; i < ours.size(); ++i) {
            constexpr double kSecond = 1.0 / 86400;
            if (std::abs(ours[i].first - theirs[i]) > kSecond / 2 ||
                std::abs((ours[i].second - ours[i].first) - (kStop - kStart)) > kSecond / 2) {
                std::fprintf(stderr, "recur_bench: %s occurrence %zu differs: ours %.6f-%.6f, libical %.6f\n", r.name,
                             i + 1, ours[i].first, ours[i].second, theirs[i]);
                return 1;
            }
        }
    }
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_enable_random_interleaving=true")};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    pelmorabench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& r : rules) {
        const double ours = reporter.median(std::string("BM_") + r.name + "Ours");
        const double theirs = reporter.median(std::string("BM_") + r.name + "Libical");
        if (ours > 0 && theirs > 0)
            std::printf("%s: ours %.1f us, libical %.1f us (medians of wall time): ours/libical %.2fx (goal 2x)\n",
                        r.name, ours * 1e6, theirs * 1e6, ours / theirs);
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %.1f %.1f %.1f\n", load[0], load[1], load[2]);
    benchmark::Shutdown();
    return 0;
}
