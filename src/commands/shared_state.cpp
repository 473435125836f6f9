/*
 * Creates the objects that commands later receive through Managed, and uses the same registry to
 * stop a window's work when the window or its page goes. The window's label is the key by which
 * commit runs, commit searches and key listings are cancelled. Registration must come first, since
 * the handlers look those managers up.
 */
#include "commands/shared_state.h"

#include "cli/startup_slots.h"
#include "commands/app_state.h"
#include "coordinator/instance_coordinator.h"
#include "git/clone_state.h"
#include "git/commit_run_manager.h"
#include "git/commit_search/commit_search_manager.h"
#include "git/gpg_key_listing_manager.h"
#include "watcher/fs_watcher_state.h"

namespace pelmor::commands {

void register_shared_state(ManagedState& state, std::optional<cli::ShellStartupAction> action) {
  state.manage(std::make_shared<AppState>());
  state.manage(std::make_shared<git::CloneCancelFlag>());
  state.manage(std::make_shared<git::CommitRunManager>());
  state.manage(std::make_shared<git::CommitSearchManager>());
  state.manage(std::make_shared<git::GpgKeyListingManager>());
  state.manage(std::make_shared<git::LocalCopyOperation>());
  state.manage(std::make_shared<watcher::FsWatcherState>());
  auto startup = std::make_shared<cli::StartupState>();
  // Filled before the state is registered, so whoever finds the state finds the action in it;
  // without an action the slot stays empty.
  if (action) startup->action.put(std::move(*action));
  state.manage(std::move(startup));
  state.manage(std::make_shared<cli::PendingCloneWindowOptions>());
}

void handle_window_destroyed(const ManagedState& state, std::string_view label) {
  // The other instances stop counting on this one as soon as its main window is gone.
  if (label == "main") coordinator::deregister();
  state.get<git::CommitRunManager>().commits->cancel_window(label);
  state.get<git::CommitSearchManager>().searches->cancel_window(label);
  state.get<git::GpgKeyListingManager>().listings->cancel_window(label);
  coordinator::unregister_sub_window(label);
}

void handle_page_replaced(const ManagedState& state, std::string_view label) {
  // The window itself lives on after a reload, so its commit runs and key listings are left alone.
  state.get<git::CommitSearchManager>().searches->cancel_window(label);
}

}  // namespace pelmor::commands
