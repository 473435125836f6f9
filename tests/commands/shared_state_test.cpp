#include "commands/shared_state.h"

#include <gtest/gtest.h>

#include "cli/startup_slots.h"
#include "commands/app_state.h"
#include "git/clone_state.h"
#include "git/commit_run_manager.h"
#include "git/commit_search_manager.h"
#include "git/gpg_key_listing_manager.h"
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
  EXPECT_EQ(state.get<cli::PendingCloneWindowOptions>().options.take(), std::nullopt);
  EXPECT_EQ(state.get<cli::StartupState>().action.take()->path, "/r");
}

TEST(SharedState, ADestroyedWindowStopsOnlyItsOwnOperations) {
  ManagedState state;
  register_shared_state(state, std::nullopt);
  auto settings_search = state.get<git::CommitSearchManager>().searches->begin("settings");
  auto main_search = state.get<git::CommitSearchManager>().searches->begin("main");
  auto settings_keys = state.get<git::GpgKeyListingManager>().listings->begin("settings");
  auto main_keys = state.get<git::GpgKeyListingManager>().listings->begin("main");
  auto commit = state.get<git::CommitRunManager>().commits->begin("main");

  handle_window_destroyed(state, "settings");
  EXPECT_TRUE(settings_search.stop_requested());
  EXPECT_TRUE(settings_keys.stop_requested());
  EXPECT_FALSE(main_search.stop_requested());
  EXPECT_FALSE(main_keys.stop_requested());
  EXPECT_FALSE(commit.stop_requested());

  // A new operation of a window replaces, and stops, the one it had.
  auto newer = state.get<git::CommitSearchManager>().searches->begin("main");
  EXPECT_TRUE(main_search.stop_requested());
  handle_window_destroyed(state, "main");
  EXPECT_TRUE(newer.stop_requested());
  EXPECT_TRUE(commit.stop_requested()) << "closing the main window, which quits, ends its commit";
}

TEST(SharedStateDeathTest, RegisteringATypeTwiceOrAskingForAnUnregisteredOneEndsTheProcess) {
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
