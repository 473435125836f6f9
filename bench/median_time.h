#pragma once
// How the benchmarks of single operations time them: the median and the best of several runs.

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace pelmor::bench {

// The median and best of `rounds` (at least 5) runs of `run`, in milliseconds.
template <typename Run>
std::pair<double, double> median_and_best(int rounds, const Run& run) {
  std::vector<double> times;
  for (int round = 0; round < std::max(rounds, 5); ++round) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
  }
  std::ranges::sort(times);
  return {times[times.size() / 2], times.front()};
}

}  // namespace pelmor::bench
