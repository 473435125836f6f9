/*
 * Fills the state container at start-up and winds down a window's share of it later. The handler
 * looks up managers that the registration put there, so registration has to come first.
 */
#include "startup/shared_state.h"

#include "app_state.h"
#include "coordinator/instance_coordinator.h"
#include "shell/startup_slots.h"

namespace pelmor::startup {

void register_shared_state(ManagedState& state, std::optional<shell::ShellStartupAction> action) {
  state.manage(std::make_shared<AppState>());
  state.manage(std::make_shared<CloneCancelFlag>());
  state.manage(std::make_shared<CommitSearchManager>());
  state.manage(std::make_shared<GpgKeyListingManager>());
  state.manage(std::make_shared<LocalCopyOperation>());
  state.manage(std::make_shared<FsWatcherState>());
  auto startup = std::make_shared<shell::StartupState>();
  // The action is put into its slot before the state is handed over; without one the slot is left
  // untouched.
  if (action) startup->action.put(std::move(*action));
  state.manage(std::move(startup));
  state.manage(std::make_shared<shell::PendingCloneWindowOptions>());
}

void handle_window_destroyed(const ManagedState& state, std::string_view label) {
  // The other instances stop counting on this one as soon as its main window is gone.
  if (label == "main") coordinator::deregister();
  // Both cancellations go by label and run for every window, "main" included, so one window's end
  // leaves the operations of others alone.
  state.get<CommitSearchManager>().searches->cancel_window(label);
  state.get<GpgKeyListingManager>().listings->cancel_window(label);
  coordinator::unregister_sub_window(label);
}

}  // namespace pelmor::startup
