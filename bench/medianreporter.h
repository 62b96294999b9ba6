#pragma once
// The benchmarks print ratios of medians: this reporter keeps the wall time per call of every
// repetition of each benchmark, so main() can print the medians and their ratio at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace pelmorabench {

class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                perCall[r.run_name.function_name].push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
        ConsoleReporter::ReportRuns(runs);
    }
    // Seconds per call; 0 when the benchmark did not run.
    double median(const std::string& name) const
    {
        auto it = perCall.find(name);
        if (it == perCall.end() || it->second.empty())
            return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    std::map<std::string, std::vector<double>> perCall;
};

} // namespace pelmorabench
