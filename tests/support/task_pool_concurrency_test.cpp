// Runs under ThreadSanitizer as well as in the normal test build.

#include "task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace pelmor::support {
namespace {

// Tasks submitted from several threads at once, some of them from tasks, while others end: every
// one runs once, and the pool never starts more threads than its limit.
TEST(TaskPoolConcurrency, AnOnDemandPoolRunsEveryTaskSubmittedFromManyThreadsWithinItsLimit) {
  constexpr unsigned limit = 6;
  constexpr int submitters = 4;
  constexpr int per_submitter = 200;
  std::atomic<int> ran = 0;
  std::atomic<int> running = 0;
  std::atomic<int> most_at_once = 0;
  {
    TaskPool pool(limit, ThreadStart::on_demand);
    const auto task = [&](std::stop_token) {
      const int now = ++running;
      for (int seen = most_at_once; now > seen && !most_at_once.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::yield();
      --running;
      ++ran;
    };
    std::latch start(submitters);
    std::vector<std::jthread> threads;
    std::vector<TaskHandle> nested(submitters);
    for (int submitter = 0; submitter < submitters; ++submitter) {
      threads.emplace_back([&, submitter] {
        start.arrive_and_wait();
        for (int i = 0; i < per_submitter; ++i) pool.submit(task);
        nested[submitter] = pool.submit([&pool, &task](std::stop_token) { pool.submit(task).wait(); });
      });
    }
    threads.clear();
    for (auto& handle : nested) handle.wait();
    while (ran < submitters * (per_submitter + 1)) std::this_thread::yield();
    EXPECT_LE(pool.started_threads(), limit);
  }
  EXPECT_EQ(ran, submitters * (per_submitter + 1));
  EXPECT_LE(most_at_once, static_cast<int>(limit));
}

}  // namespace
}  // namespace pelmor::support
