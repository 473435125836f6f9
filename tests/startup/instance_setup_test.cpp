#include "startup/instance_setup.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace pelmor::startup {
namespace {

using namespace std::chrono_literals;

// Runs the default main context on this thread until the future is ready.
template <typename T>
T run_main_loop_until(std::future<T>& future) {
  while (future.wait_for(0s) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
  return future.get();
}

TEST(InstanceSetup, TheCommandsOfOtherInstancesAreActedOnOnTheMainThread) {
  std::thread::id acted_on;
  const auto handler = on_main_thread({.has_window = [&acted_on](std::string_view label) {
    acted_on = std::this_thread::get_id();
    if (label == "about") throw std::runtime_error("no about window here");
    return true;
  }});

  auto focused = std::async(std::launch::async, [&] { return handler({coordinator::FocusWindow{"settings"}}); });
  EXPECT_EQ(run_main_loop_until(focused).message, "focused");
  EXPECT_EQ(acted_on, std::this_thread::get_id());

  // What fails on the main thread fails the connection's call, for the server to answer.
  auto failed = std::async(std::launch::async, [&] { return handler({coordinator::FocusWindow{"about"}}); });
  EXPECT_THROW(run_main_loop_until(failed), std::runtime_error);
}

}  // namespace
}  // namespace pelmor::startup
