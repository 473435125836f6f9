#pragma once
// The state the commands share, registered once per process in a fixed order, and what happens to
// it when a window goes away.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "managed_state.h"
#include "shell/startup_action.h"
#include "startup/window_operations.h"
#include "watcher/repository_watch.h"

namespace pelmor::startup {

// Set to stop the running clone or local copy, which polls it.
struct CloneCancelFlag {
  static constexpr std::string_view managed_name = "CloneCancelFlag";
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

// The running commit searches, one per window.
struct CommitSearchManager {
  static constexpr std::string_view managed_name = "CommitSearchManager";
  std::shared_ptr<WindowOperations> searches = std::make_shared<WindowOperations>();
};

// The running signing-key listings, one per window.
struct GpgKeyListingManager {
  static constexpr std::string_view managed_name = "GpgKeyListingManager";
  std::shared_ptr<WindowOperations> listings = std::make_shared<WindowOperations>();
};

// The slot of the one clone or local copy that may run at a time.
struct LocalCopyOperation {
  static constexpr std::string_view managed_name = "LocalCopyOperation";
  std::mutex mutex;
  bool running = false;
};

// The one repository watch of the process: empty, or the watch of the repository open in the main
// window. Dropping it ends the watch and its threads.
struct FsWatcherState {
  static constexpr std::string_view managed_name = "FsWatcherState";
  std::mutex mutex;
  std::unique_ptr<watcher::RepositoryWatch> watch;
};

// Registers the eight shared states in their order, the start-up state holding `action`.
void register_shared_state(ManagedState& state, std::optional<shell::ShellStartupAction> action);

// A window went away: its commit searches and key listings stop.
// The registry of instances forgets the window, and for "main", first, the whole instance.
void handle_window_destroyed(const ManagedState& state, std::string_view label);

}  // namespace pelmor::startup
