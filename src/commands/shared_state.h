#pragma once
// The state the commands share, registered once per process in a fixed order, and what happens to
// it when a window goes away. Each state type lives beside the subsystem that owns it.

#include <optional>
#include <string_view>

#include "cli/startup_action.h"
#include "ipc/managed_state.h"

namespace pelmor::commands {

// Registers the eight shared states in their order, the start-up state holding `action`.
void register_shared_state(ManagedState& state, std::optional<cli::ShellStartupAction> action);

// A window went away: its commit searches and key listings stop.
// The registry of instances forgets the window, and for "main", first, the whole instance.
void handle_window_destroyed(const ManagedState& state, std::string_view label);

// A window's page started loading anew (a reload or a navigation): the commit search of the page
// that is gone stops with its git, since nothing is left to ask for its next results.
void handle_page_replaced(const ManagedState& state, std::string_view label);

}  // namespace pelmor::commands
