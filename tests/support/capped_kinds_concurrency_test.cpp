// Runs under ThreadSanitizer as well as in the normal test build.

#include "capped_kinds.h"
#include "latch_release.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace pelmor::support {
namespace {

constexpr auto ceiling = std::chrono::seconds(30);

// Counts the tasks of one kind running now and the most seen at once.
struct Occupancy {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  int most = 0;
  int finished = 0;

  void enter() {
    const std::lock_guard lock(mutex);
    most = std::max(most, ++running);
    changed.notify_all();
  }
  void leave() {
    const std::lock_guard lock(mutex);
    --running;
    ++finished;
    changed.notify_all();
  }
  bool wait_running(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, ceiling, [&] { return running == count; });
  }
};

using LetGo = test::LatchRelease;

// Far more tasks of one kind than the pool has threads, all hanging: a task of another kind still
// runs and ends while every one of them is held, and the hanging kind never has more than its cap
// on the pool. Once let go, every held task runs.
TEST(CappedKindsConcurrency, OneKindHangingNeverHoldsUpAnotherAndStaysWithinItsCap) {
  constexpr unsigned hanging_cap = 3;
  constexpr int hanging_tasks = 300;
  constexpr std::array<unsigned, 2> caps{hanging_cap, 2};
  Occupancy hanging;
  std::latch release(1);
  std::promise<int> other_done;
  auto other = other_done.get_future();
  {
    TaskPool pool(8, ThreadStart::on_demand);
    CappedKinds kinds(pool, caps);
    LetGo let_go{release};  // also when a check gives up early, before the pool joins its threads
    std::vector<std::thread> submitters;
    for (int t = 0; t < 3; ++t) {
      submitters.emplace_back([&] {
        for (int i = 0; i < hanging_tasks / 3; ++i) {
          kinds.submit(0, [&](std::stop_token) {
            hanging.enter();
            release.wait();
            hanging.leave();
          });
        }
      });
    }
    for (auto& submitter : submitters) submitter.join();
    ASSERT_TRUE(hanging.wait_running(hanging_cap));

    kinds.submit(1, [&](std::stop_token) {
      const std::lock_guard lock(hanging.mutex);
      other_done.set_value(hanging.finished);
    });
    ASSERT_EQ(other.wait_for(ceiling), std::future_status::ready);
    EXPECT_EQ(other.get(), 0);  // it ended while every task of the hanging kind was still held

    let_go();
    std::unique_lock lock(hanging.mutex);
    ASSERT_TRUE(hanging.changed.wait_for(lock, ceiling, [&] { return hanging.finished == hanging_tasks; }));
    EXPECT_EQ(hanging.most, static_cast<int>(hanging_cap));
  }
}

// When the pool stops, the tasks waiting behind a running one of their kind are dropped unrun, and
// what they hold is let go.
TEST(CappedKindsConcurrency, WaitingTasksAreDroppedUnrunWhenThePoolStops) {
  constexpr std::array<unsigned, 1> caps{1};
  std::atomic<int> ran = 0;
  auto held = std::make_shared<int>(0);
  std::promise<void> started;
  {
    TaskPool pool(2, ThreadStart::on_demand);
    CappedKinds kinds(pool, caps);
    kinds.submit(0, [&](std::stop_token stop) {
      ++ran;
      started.set_value();
      std::mutex mutex;
      std::condition_variable_any stopped;
      std::unique_lock lock(mutex);
      stopped.wait(lock, stop, [] { return false; });
    });
    for (int i = 0; i < 5; ++i) kinds.submit(0, [&ran, held](std::stop_token) { ++ran; });
    ASSERT_EQ(started.get_future().wait_for(ceiling), std::future_status::ready);
    EXPECT_EQ(held.use_count(), 6);
  }
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
}  // namespace pelmor::support
