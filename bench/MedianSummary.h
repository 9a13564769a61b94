// A console reporter that also keeps, for every benchmark, the median of its repetitions (or its only
// run without --benchmark_repetitions), so a program can print ratios measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace benchsupport {

class MedianSummary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string base = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medianTime_[base] = run.GetAdjustedRealTime();
                hasMedian_[base] = true;
                Counters(base, run);
            } else if (run.run_type == Run::RT_Iteration && !hasMedian_.count(base)) {
                // Without repetitions the single run stands for the benchmark; with them it is
                // replaced by the median aggregate, which comes after the runs.
                medianTime_[base] = run.GetAdjustedRealTime();
                Counters(base, run);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    bool Has(const std::string& name) const { return medianTime_.count(name) != 0; }
    // Median real time per iteration, in the benchmark's display unit.
    double Time(const std::string& name) const {
        auto it = medianTime_.find(name);
        return it == medianTime_.end() ? 0.0 : it->second;
    }
    // Median of a user counter (items_per_second, bytes_per_second, ...), 0 when absent.
    double Counter(const std::string& name, const std::string& counter) const {
        auto it = counters_.find(name + "|" + counter);
        return it == counters_.end() ? 0.0 : it->second;
    }

private:
    void Counters(const std::string& base, const Run& run) {
        for (const auto& c : run.counters) counters_[base + "|" + c.first] = c.second.value;
    }

    std::map<std::string, double> medianTime_;
    std::map<std::string, bool> hasMedian_;
    std::map<std::string, double> counters_;
};

}  // namespace benchsupport
