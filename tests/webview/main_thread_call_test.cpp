/*
 * Checks that work handed over by another thread runs on the thread that turns the default GLib
 * main context, and that its outcome, success or error text, gets back to the caller. The call
 * blocks until it has an outcome, so the tests start it with std::async and meanwhile either turn
 * the loop or leave it idle. An idle loop must end in an error, not in a hang.
 */
#include "webview/main_thread_call.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace pelmor::webview {
namespace {

using namespace std::chrono_literals;

// Runs the main loop on this thread until `done` is ready, holding the context throughout as a
// main loop does.
template <typename T>
T run_main_loop_until(std::future<T>& done) {
  GMainContext* context = g_main_context_default();
  // While this thread owns the context no other thread can acquire it, so the calling thread
  // cannot dispatch the work itself.
  EXPECT_TRUE(g_main_context_acquire(context));
  while (done.wait_for(0s) != std::future_status::ready) g_main_context_iteration(context, FALSE);
  g_main_context_release(context);
  return done.get();
}

TEST(MainThreadCall, RunsTheWorkOnTheMainThreadAndHandsBackItsOutcome) {
  const auto main_thread = std::this_thread::get_id();
  for (const MainThreadOutcome& expected : {MainThreadOutcome{}, MainThreadOutcome(std::unexpected("refused: /r"))}) {
    std::atomic<bool> on_main_thread = false;
    auto done = std::async(std::launch::async, [&] {
      return call_on_main_thread([&] {
        on_main_thread = std::this_thread::get_id() == main_thread;
        return expected;
      });
    });
    EXPECT_EQ(run_main_loop_until(done), expected);
    EXPECT_TRUE(on_main_thread);
  }
}

TEST(MainThreadCall, GivesUpWhenNoMainLoopRunsAndTheWorkNeverRunsLater) {
  std::atomic<bool> ran = false;
  auto abandoned = std::async(std::launch::async, [&] {
    return call_on_main_thread([&] {
      ran = true;
      return MainThreadOutcome{};
    });
  });
  // The thirty seconds are just a ceiling: this thread does not turn the loop, so the call has to
  // give up by itself before then.
  ASSERT_EQ(abandoned.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(abandoned.get(), MainThreadOutcome(std::unexpected("channel closed")));

  // A main loop runs again: later work runs, the abandoned work does not.
  auto later = std::async(std::launch::async, [] { return call_on_main_thread([] { return MainThreadOutcome{}; }); });
  EXPECT_TRUE(run_main_loop_until(later));
  // Drains what is still queued on the default context, so that a leftover of the abandoned call
  // would run here and set the flag before it is checked.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace pelmor::webview
