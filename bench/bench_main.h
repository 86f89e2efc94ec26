// The main of the Google Benchmark programs: a benchmark that ends with an
// error (SkipWithError) makes the program exit with 1, so that its smoke
// test and scripts/bench.sh stop at it; --smoke (smoke.h) runs each
// benchmark for about one iteration.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <vector>

#include "smoke.h"

namespace bench_main {

// Whether a run ended with an error, by the name the library version gives it.
template <typename Run>
bool failed(const Run &run) {
    if constexpr (requires { run.error_occurred; })
        return run.error_occurred;
    else
        return int(run.skipped) == 2;   // later versions: internal::SkippedWithError
}

class Reporter final : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;
    bool any_failed = false;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) any_failed = any_failed || failed(run);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace bench_main

// Runs the benchmarks the arguments select: 0, 1 when one ended with an
// error, 2 for arguments it does not know. smoke tells whether --smoke was given.
inline int run_benchmarks(int argc, char **argv, bool *smoke = nullptr) {
    std::vector<char *> args(argv, argv + argc);
    args.push_back(nullptr);
    int n = argc;
    const bool quick = take_smoke_flag(n, args.data());
    static char min_time[] = "--benchmark_min_time=0.001";
    args.resize(size_t(n));
    if (quick) args.push_back(min_time);
    n = int(args.size());
    args.push_back(nullptr);
    if (smoke) *smoke = quick;
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 2;
    bench_main::Reporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                        : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.any_failed ? 1 : 0;
}

#define CELO_BENCHMARK_MAIN() \
    int main(int argc, char **argv) { return run_benchmarks(argc, argv); }
