#include "startup/instance_setup.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "coordinator/instance_coordinator.h"
#include "support/app_identity.h"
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

// XDG_CONFIG_HOME set for one test, and put back as it was.
class ConfigHome {
 public:
  explicit ConfigHome(const std::filesystem::path& home) {
    if (const char* before = std::getenv("XDG_CONFIG_HOME")) saved_ = before;
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  }
  ~ConfigHome() {
    if (saved_)
      ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }
  ConfigHome(const ConfigHome&) = delete;
  ConfigHome& operator=(const ConfigHome&) = delete;

 private:
  std::optional<std::string> saved_;
};

// A configuration folder that cannot be made (here below a plain file), or one whose registry of
// instances cannot be written (here a folder with something in it stands where the file goes),
// leaves the process on its own: it runs, with no coordinator and no action handed on, and keeps
// the folder and the reason for the main window.
TEST(InstanceSetup, WithoutAWritableConfigurationFolderTheProcessRunsAloneAndKeepsWhy) {
  test::TemporaryFolder folder;
  std::ofstream(folder.path() / "file") << "not a folder";
  const auto blocked_home = folder.path() / "blocked";
  std::filesystem::create_directories(blocked_home / support::app_identity.identifier / "instance-registry.json" /
                                      "inside");
  struct Case {
    std::filesystem::path home;
    std::string reason_names;
  };
  for (const auto& [home, reason_names] :
       {Case{folder.path() / "file" / "config", "file"}, Case{blocked_home, "instance-registry.json"}}) {
    SCOPED_TRACE(home.string());
    const ConfigHome config_home(home);
    const auto joined =
        join_running_instances({}, cli::ShellStartupAction{.path = "/r", .routing = cli::WindowRouting::reuse_window});
    EXPECT_FALSE(joined.handed_on);
    EXPECT_EQ(coordinator::running_coordinator(), nullptr);
    ASSERT_TRUE(joined.running_alone);
    EXPECT_EQ(joined.running_alone->folder, (home / support::app_identity.identifier).string());
    EXPECT_NE(joined.running_alone->reason.find(reason_names), std::string::npos) << joined.running_alone->reason;
  }
}

}  // namespace
}  // namespace pelmor::startup
