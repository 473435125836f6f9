#include "read_threads.h"

#include <gtest/gtest.h>

#include <thread>

namespace pelmor::support {
namespace {

TEST(ReadThreads, OneThreadPerShareOfTheWorkWithinTheCapAndTheCores) {
  const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
  const struct {
    std::size_t items, per_thread, most, expected;
  } cases[] = {
      {0, 8, 6, 1},  // nothing to share still takes one
      {7, 8, 6, 1},  // less than one share
      {16, 8, 6, std::min<std::size_t>(2, cores)},
      {1000, 8, 6, std::min<std::size_t>(6, cores)},  // the cap
      {5, 0, 6, std::min<std::size_t>(5, cores)},     // no share size: one item each
      {100, 1, 0, 1},                                 // a cap of none still leaves one
      {1'000'000, 1, 1'000'000, cores},               // never more than the cores
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parallel_read_threads(c.items, c.per_thread, c.most), c.expected)
        << c.items << " items, " << c.per_thread << " each, at most " << c.most;
  }
}

}  // namespace
}  // namespace pelmor::support
