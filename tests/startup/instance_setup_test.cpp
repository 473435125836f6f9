#include "startup/instance_setup.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "coordinator/instance_coordinator.h"
#include "temporary_folder.h"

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

// A configuration folder that cannot be made (here below a plain file) leaves the process on its
// own: it runs, with no coordinator and no action handed on.
TEST(InstanceSetup, WithoutAUsableConfigurationFolderTheProcessRunsAlone) {
  test::TemporaryFolder folder;
  std::ofstream(folder.path() / "file") << "not a folder";
  const char* before = std::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", (folder.path() / "file" / "config").c_str(), 1);
  const auto joined =
      join_running_instances({}, cli::ShellStartupAction{.path = "/r", .routing = cli::WindowRouting::reuse_window});
  ASSERT_TRUE(joined) << joined.error();
  EXPECT_FALSE(*joined);
  EXPECT_EQ(coordinator::running_coordinator(), nullptr);
  if (saved)
    ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace pelmor::startup
