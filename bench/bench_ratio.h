// What the benchmark programs share: running Google Benchmark's report, the median wall time of repeated
// runs, and the "ratio CASE VALUE" line printed after the report (VALUE = our median time / the peer's).
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ratio>
#include <string>
#include <vector>

namespace kestbench {

/// Runs Google Benchmark's own report with the command line. False (after naming them) when the line
/// holds arguments that are not Google Benchmark's: the program should then end with 1.
inline bool ReportRun(int* argc, char** argv) {
  benchmark::Initialize(argc, argv);
  if (benchmark::ReportUnrecognizedArguments(*argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return true;
}

/// The median wall time of `runs` calls of `run` (an odd count), in units of `Period`: std::milli for
/// milliseconds, std::micro, std::nano, std::ratio<1> for seconds.
template <class Period, class F>
double MedianTime(int runs, F&& run) {
  std::vector<double> t;
  t.reserve(static_cast<size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    const auto a = std::chrono::steady_clock::now();
    run();
    t.push_back(std::chrono::duration<double, Period>(std::chrono::steady_clock::now() - a).count());
  }
  std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
  return t[t.size() / 2];
}

/// Prints "ratio CASE VALUE", VALUE = ours / peer with three decimals (below 1: ours is faster).
inline void RatioPrint(const std::string& name, double ours, double peer) {
  std::printf("ratio %s %.3f\n", name.c_str(), ours / peer);
}

}  // namespace kestbench
