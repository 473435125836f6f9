/*
 * Checks the store that keeps the program's shared states by type, and what startup puts in it.
 * States are registered first and looked up by type afterwards; looking one up with get before
 * that ends the process. Running operations are kept per window label, so that the end of a window
 * can stop its own.
 */
#include "startup/shared_state.h"

#include <gtest/gtest.h>

#include "app_state.h"
#include "shell/startup_slots.h"

namespace pelmor::startup {
namespace {

TEST(SharedState, RegistersEveryStateWithTheStartupActionInItsSlot) {
  ManagedState state;
  register_shared_state(state, shell::ShellStartupAction{.path = "/r"});
  EXPECT_NE(state.find<AppState>(), nullptr);
  EXPECT_FALSE(state.get<CloneCancelFlag>().cancelled->load());
  EXPECT_NE(state.find<LocalCopyOperation>(), nullptr);
  EXPECT_NE(state.find<FsWatcherState>(), nullptr);
  // The slot is registered but empty, as nothing has asked for a clone window yet.
  EXPECT_EQ(state.get<shell::PendingCloneWindowOptions>().options.take(), std::nullopt);
  EXPECT_EQ(state.get<shell::StartupState>().action.take()->path, "/r");
}

// Two managers are used under the same two labels, since one closed window has to stop its
// operations of both kinds and leave those of "main" running.
TEST(SharedState, ADestroyedWindowStopsOnlyItsOwnOperations) {
  ManagedState state;
  register_shared_state(state, std::nullopt);
  auto settings_search = state.get<CommitSearchManager>().searches->begin("settings");
  auto main_search = state.get<CommitSearchManager>().searches->begin("main");
  auto settings_keys = state.get<GpgKeyListingManager>().listings->begin("settings");
  auto main_keys = state.get<GpgKeyListingManager>().listings->begin("main");

  handle_window_destroyed(state, "settings");
  EXPECT_TRUE(settings_search.stop_requested());
  EXPECT_TRUE(settings_keys.stop_requested());
  EXPECT_FALSE(main_search.stop_requested());
  EXPECT_FALSE(main_keys.stop_requested());

  // A new operation of a window replaces, and stops, the one it had.
  auto newer = state.get<CommitSearchManager>().searches->begin("main");
  EXPECT_TRUE(main_search.stop_requested());
  handle_window_destroyed(state, "main");
  // The end of the window must reach the operation that now holds its place, not just the replaced
  // one.
  EXPECT_TRUE(newer.stop_requested());
}

// Each block runs in a child process, so it builds its own state, and its death leaves the test
// program running.
TEST(SharedStateDeathTest, RegisteringATypeTwiceOrAskingForAnUnregisteredOneEndsTheProcess) {
  EXPECT_DEATH(
      {
        ManagedState state;
        register_shared_state(state, std::nullopt);
        state.manage(std::make_shared<CloneCancelFlag>());
      },
      "state CloneCancelFlag is already being managed");
  EXPECT_DEATH(
      {
        ManagedState state;
        state.get<FsWatcherState>();
      },
      "state FsWatcherState was requested before it was managed");
}

}  // namespace
}  // namespace pelmor::startup
