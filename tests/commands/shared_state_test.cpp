/*
 * Checks how commands share state: registration fills its slots, and closing a window or replacing
 * its page stops the right work. A test builds its own ManagedState, usually registers into it,
 * and reaches the managers through get. Searches run against a git script that only sleeps, so one
 * that ends early was stopped by the event under test. Operations belong to a window by its label,
 * here "settings" or "main". The window tests stop every search they started and wait for its
 * thread before the state and the temporary folder go out of scope.
 */
#include "commands/shared_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "cli/startup_slots.h"
#include "cli_test_support.h"
#include "commands/app_state.h"
#include "git/clone_state.h"
#include "git/commit_run_manager.h"
#include "git/commit_search/commit_search_manager.h"
#include "git/gpg_key_listing_manager.h"
#include "temporary_folder.h"
#include "watcher/fs_watcher_state.h"

namespace pelmor::commands {
namespace {

TEST(SharedState, RegistersEveryStateWithTheStartupActionInItsSlot) {
  ManagedState state;
  register_shared_state(state, cli::ShellStartupAction{.path = "/r"});
  EXPECT_NE(state.find<AppState>(), nullptr);
  EXPECT_FALSE(state.get<git::CloneCancelFlag>().cancelled->load());
  EXPECT_NE(state.find<git::LocalCopyOperation>(), nullptr);
  EXPECT_NE(state.find<watcher::FsWatcherState>(), nullptr);
  // No clone options were put in, so take answers nullopt, while the startup action passed at
  // registration comes out of its own slot.
  EXPECT_EQ(state.get<cli::PendingCloneWindowOptions>().options.take(), std::nullopt);
  EXPECT_EQ(state.get<cli::StartupState>().action.take()->path, "/r");
}

// A search whose git never ends by itself: it runs until something stops it.
std::shared_ptr<git::commit_search::SearchSession> start_endless_search(const ManagedState& state,
                                                                        const std::string& label,
                                                                        const std::filesystem::path& folder) {
  auto started = state.get<git::CommitSearchManager>().searches->start(
      label, {.repo_path = folder.string(), .query = "fix", .session_id = label + "-search"},
      settings::CommitDateMode::author_date, {});
  // A fatal ASSERT needs a function that returns void, so a failed start is recorded here and
  // answered as a null session, which callers must check before use.
  EXPECT_TRUE(started);
  return started ? *started : nullptr;
}

// A search thread holds its session until it ends.
void wait_for_search_thread(const std::shared_ptr<git::commit_search::SearchSession>& session) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // A count of 1 means that only the caller's pointer is left. The parameter is a reference so
  // that waiting adds no owner; a second copy held by a test would keep the count at 2 until the
  // 60 seconds ran out.
  while (session.use_count() > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(session.use_count(), 1) << session->session_id << " still runs";
}

TEST(SharedState, ADestroyedWindowStopsOnlyItsOwnOperations) {
  test::TemporaryFolder folder;
  // With exec, sleep takes the place of the shell, so the process started as git is the one that
  // sleeps, and stopping it leaves no child behind.
  const test::ScopedConfiguredGit endless_git(
      test::write_script(folder.path(), "git", test::programs_look_up_by_real_git() + "exec sleep 1000"));
  ManagedState state;
  register_shared_state(state, std::nullopt);
  auto settings_search = start_endless_search(state, "settings", folder.path());
  auto main_search = start_endless_search(state, "main", folder.path());
  ASSERT_TRUE(settings_search && main_search);
  auto settings_keys = state.get<git::GpgKeyListingManager>().listings->begin("settings");
  auto main_keys = state.get<git::GpgKeyListingManager>().listings->begin("main");
  auto commit = state.get<git::CommitRunManager>().commits->begin("main");

  handle_window_destroyed(state, "settings");
  EXPECT_TRUE(settings_search->cancelled);
  EXPECT_TRUE(settings_keys.stop_requested());
  EXPECT_FALSE(main_search->cancelled);
  EXPECT_FALSE(main_keys.stop_requested());
  EXPECT_FALSE(commit.stop_requested());

  // A new operation of a window replaces, and stops, the one it had.
  auto newer = start_endless_search(state, "main", folder.path());
  ASSERT_TRUE(newer);
  EXPECT_TRUE(main_search->cancelled);
  handle_window_destroyed(state, "main");
  EXPECT_TRUE(newer->cancelled);
  EXPECT_TRUE(commit.stop_requested()) << "closing the main window, which quits, ends its commit";
  // Looping over pointers avoids the copies an initializer list of shared_ptr would make; those
  // would hold use_count above 1 and the wait could not succeed.
  for (const auto* session : {&settings_search, &main_search, &newer}) wait_for_search_thread(*session);
}

// A reloaded page's search ends with its git, the window's other operations go on, and asking the
// search to go on answers that it is gone.
TEST(SharedState, AReplacedPageStopsItsWindowsSearchOnly) {
  test::TemporaryFolder folder;
  const test::ScopedConfiguredGit endless_git(
      test::write_script(folder.path(), "git", test::programs_look_up_by_real_git() + "exec sleep 1000"));
  ManagedState state;
  register_shared_state(state, std::nullopt);
  auto settings_search = start_endless_search(state, "settings", folder.path());
  auto main_search = start_endless_search(state, "main", folder.path());
  ASSERT_TRUE(settings_search && main_search);
  auto keys = state.get<git::GpgKeyListingManager>().listings->begin("main");

  handle_page_replaced(state, "main");
  EXPECT_TRUE(main_search->cancelled);
  EXPECT_FALSE(settings_search->cancelled);
  EXPECT_FALSE(keys.stop_requested());
  // Once the thread has let go of its session, the answer of continue_search no longer depends on
  // timing.
  wait_for_search_thread(main_search);
  auto continued = state.get<git::CommitSearchManager>().searches->continue_search("main", "main-search");
  ASSERT_FALSE(continued);
  EXPECT_EQ(continued.error().code, git::CommitSearchFailureCode::session_missing);

  // This search still sleeps in its script; without the stop, the wait below would use up its 60
  // seconds and fail.
  handle_window_destroyed(state, "settings");
  wait_for_search_thread(settings_search);
}

TEST(SharedStateDeathTest, RegisteringATypeTwiceOrAskingForAnUnregisteredOneEndsTheProcess) {
  // The block runs in a child process, and the text is matched against what that child writes to
  // stderr, so the test process itself survives.
  EXPECT_DEATH(
      {
        ManagedState state;
        register_shared_state(state, std::nullopt);
        state.manage(std::make_shared<git::CloneCancelFlag>());
      },
      "state CloneCancelFlag is already being managed");
  EXPECT_DEATH(
      {
        ManagedState state;
        state.get<watcher::FsWatcherState>();
      },
      "state FsWatcherState was requested before it was managed");
}

}  // namespace
}  // namespace pelmor::commands
