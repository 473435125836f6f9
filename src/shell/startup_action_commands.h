#pragma once
// The commands with which the pages take the start-up request and the clone window's options.

#include <expected>
#include <optional>
#include <string>

#include "command_registry.h"
#include "shell/startup_slots.h"

namespace pelmor::shell {

// get_startup_action: the command line's action once, null ever after.
std::expected<std::optional<ShellStartupAction>, std::string> get_startup_action(Managed<StartupState> state);

// take_pending_clone_window_options: the options waiting for the clone window, or null.
std::expected<std::optional<CloneWindowStartupOptions>, std::string> take_pending_clone_window_options(
    Managed<PendingCloneWindowOptions> state);

void register_startup_action_commands(CommandRegistry& registry);

}  // namespace pelmor::shell
