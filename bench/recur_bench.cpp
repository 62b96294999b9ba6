// Expanding a daily and a weekly rule over ten years, occurrence by occurrence, with our rules and
// with libical's recurrence iterator on the same rule. Monthly rules are left out: our month-end
// clamping has no RRULE equivalent.
#include "data/recur/recur.h"

#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <cstdio>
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

BENCHMARK(BM_DailyOurs);
BENCHMARK(BM_DailyLibical);
BENCHMARK(BM_WeeklyOurs);
BENCHMARK(BM_WeeklyLibical);

// Prints the usual table, then libical's time over ours for each rule.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            m_times[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* rule : {"Daily", "Weekly"}) {
            const double ours = m_times[std::string("BM_") + rule + "Ours"];
            const double theirs = m_times[std::string("BM_") + rule + "Libical"];
            if (ours > 0 && theirs > 0)
                std::printf("%s: libical / ours = %.2f\n", rule, theirs / ours);
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
