/*
 * Tests the task pool's threads, stop requests and shutdown, and the posting of callbacks to the
 * GLib main context. Pool tests use latches, a barrier and atomics to bring tasks to a known point
 * before checking anything. Main-thread tests run the default context on the test's own thread,
 * either with a GMainLoop or with a polling helper that has a deadline. What tasks capture by
 * reference is declared before the pool, or waited for, so it outlives them.
 */
#include "task_pool.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pelmor::support {
namespace {

using namespace std::chrono_literals;

// Waits for `done` while iterating the default main context, as the GTK main thread does.
template <class Done>
bool iterate_main_context_until(Done done, std::chrono::seconds limit = 20s) {
  // The deadline turns a callback that never arrives into a failed test instead of a hang. A
  // condition that already holds returns true without iterating the context.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // FALSE makes the iteration return at once when nothing is ready, so the loop gets back to its
    // deadline check; the short sleep keeps it from spinning.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(TaskPool, RunsTasksOnAllThreadsAtOnce) {
  constexpr unsigned threads = 4;
  TaskPool pool(threads);
  // Every task waits for all the others: this only ends if all four run at the same time.
  std::barrier meeting(threads);
  std::mutex mutex;
  std::vector<std::thread::id> ran_on;
  std::vector<TaskHandle> handles;
  for (unsigned i = 0; i < threads; ++i) {
    handles.push_back(pool.submit([&](std::stop_token) {
      meeting.arrive_and_wait();
      const std::lock_guard lock(mutex);
      ran_on.push_back(std::this_thread::get_id());
    }));
  }
  for (auto& handle : handles) handle.wait();
  ASSERT_EQ(ran_on.size(), threads);
  for (auto id : ran_on) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(TaskPool, AnOnDemandPoolStartsAThreadOnlyWhenEveryStartedOneIsBusy) {
  TaskPool pool(3, ThreadStart::on_demand);
  EXPECT_EQ(pool.started_threads(), 0U);
  // Each wait ends before the next submit, so the one started thread is free again and no second
  // one is needed.
  pool.submit([](std::stop_token) {}).wait();
  pool.submit([](std::stop_token) {}).wait();
  EXPECT_EQ(pool.started_threads(), 1U) << "a second thread for tasks one after another";

  // Five tasks that all wait: three threads at most, the other two tasks waiting their turn.
  std::latch three_running(3);
  std::atomic<int> ran = 0;
  std::latch release(1);
  std::vector<TaskHandle> handles;
  for (int i = 0; i < 5; ++i) {
    handles.push_back(pool.submit([&](std::stop_token) {
      // Only the first three tasks count down. The fourth and fifth run after the release, and
      // counting a latch below zero is undefined behaviour.
      if (++ran <= 3) three_running.count_down();
      release.wait();
    }));
  }
  three_running.wait();
  EXPECT_EQ(pool.started_threads(), 3U);
  EXPECT_EQ(ran, 3);
  release.count_down();
  for (auto& handle : handles) handle.wait();
  EXPECT_EQ(ran, 5);
}

TEST(TaskPool, StopRequestReachesOnlyThatTask) {
  TaskPool pool(2);
  std::atomic<bool> other_stopped = false;
  // Both tasks must be running before the stop request, so that the second is there to notice a
  // stop that reached it by mistake.
  std::latch both_started(2);
  std::atomic<bool> release_other = false;
  TaskHandle stopped = pool.submit([&](std::stop_token stop) {
    both_started.count_down();
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
  });
  TaskHandle other = pool.submit([&](std::stop_token stop) {
    both_started.count_down();
    while (!release_other) {
      if (stop.stop_requested()) other_stopped = true;
      std::this_thread::sleep_for(1ms);
    }
  });
  both_started.wait();
  stopped.request_stop();
  stopped.wait();
  EXPECT_FALSE(other_stopped);
  release_other = true;
  other.wait();
  EXPECT_FALSE(other_stopped);
}

TEST(TaskPool, WaitReturnsAfterTheTaskAndItsCapturesAreGone) {
  TaskPool pool(1);
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  // The pointer is moved into the task, which leaves the closure as the only owner. The weak
  // pointer thus expires exactly when the captures are destroyed, and the sleep makes it likely
  // that wait() is entered while the task still runs.
  TaskHandle handle = pool.submit([token = std::move(token)](std::stop_token) {
    std::this_thread::sleep_for(50ms);
    ++*token;
  });
  handle.wait();
  EXPECT_TRUE(watch.expired());
  handle.wait();  // waiting again returns at once
}

TEST(TaskPool, DestructionStopsRunningTasksAndDropsQueuedOnes) {
  std::atomic<bool> running_saw_stop = false;
  std::atomic<bool> queued_ran = false;
  std::latch started(1);
  // The handles are declared outside the pool's scope because they are waited on after the pool is
  // gone; neither wait may hang, even for the task that never ran.
  TaskHandle running;
  TaskHandle queued;
  {
    // With a single thread, the first task holds it until it is told to stop, and the second can
    // only sit in the queue.
    TaskPool pool(1);
    running = pool.submit([&](std::stop_token stop) {
      started.count_down();
      while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
      running_saw_stop = true;
    });
    queued = pool.submit([&](std::stop_token) { queued_ran = true; });
    // Without this wait the pool could be destroyed before the first task began, and
    // running_saw_stop might stay false.
    started.wait();
  }
  EXPECT_TRUE(running_saw_stop);
  EXPECT_FALSE(queued_ran);
  running.wait();
  queued.wait();
}

TEST(RunOnMainThread, RunsOnTheMainContextThreadInOrder) {
  const auto main_thread = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  {
    TaskPool pool(1);
    pool.submit([&](std::stop_token) {
      for (int i = 0; i < 100; ++i) {
        run_on_main_thread([&, i] {
          const std::lock_guard lock(mutex);
          order.push_back(i);
          threads.push_back(std::this_thread::get_id());
          // Quitting from the last callback means the loop is already running when it is told to
          // quit; a quit before g_main_loop_run would be lost.
          if (i == 99) g_main_loop_quit(loop);
        });
      }
    });
    g_main_loop_run(loop);
  }
  g_main_loop_unref(loop);
  ASSERT_EQ(order.size(), 100U);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  for (auto id : threads) EXPECT_EQ(id, main_thread);
}

// Posted while no main loop runs: the worker could take the idle default context and run the
// callback itself, which would put GTK calls on the wrong thread.
TEST(RunOnMainThread, WaitsForTheMainThreadWhenNoLoopIsRunning) {
  const auto main_thread = std::this_thread::get_id();
  std::atomic<bool> ran = false;
  std::thread::id ran_on;
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> watch = captured;
  {
    TaskPool pool(1);
    // The pointer moves from the test into the task and from there into the callback, so at the
    // end only the posted callback keeps it alive. Waiting for the task ensures that the callback
    // has been posted before the checks.
    pool.submit([&, captured = std::move(captured)](std::stop_token) mutable {
          run_on_main_thread([&, captured = std::move(captured)] {
            ran_on = std::this_thread::get_id();
            ran = true;
          });
        })
        .wait();
  }
  EXPECT_FALSE(ran);
  ASSERT_TRUE(iterate_main_context_until([&] { return ran.load(); }));
  EXPECT_EQ(ran_on, main_thread);
  // A second wait is needed because the callback sets ran while its captures still exist; they go
  // only after it returns.
  EXPECT_TRUE(iterate_main_context_until([&] { return watch.expired(); }));
}

TEST(RunOnMainThread, IsDeferredWhenCalledOnTheMainThread) {
  bool ran = false;
  // A plain bool is enough, since the callback runs on this same thread, from the context
  // iteration below.
  run_on_main_thread([&] { ran = true; });
  EXPECT_FALSE(ran);
  ASSERT_TRUE(iterate_main_context_until([&] { return ran; }));
}

}  // namespace
}  // namespace pelmor::support
