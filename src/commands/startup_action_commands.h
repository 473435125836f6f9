#pragma once
// The commands with which the pages take the start-up request and the clone window's options.

#include <expected>
#include <optional>
#include <string>

#include "cli/startup_slots.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

// get_startup_action: the command line's action once, null ever after.
std::expected<std::optional<cli::ShellStartupAction>, std::string> get_startup_action(Managed<cli::StartupState> state);

// get_coordination_notice: why this process runs without the other instances, once; null when it
// joined them or has said so already.
std::expected<std::optional<cli::CoordinationNotice>, std::string> get_coordination_notice(
    Managed<cli::StartupState> state);

// take_pending_clone_window_options: the options waiting for the clone window, or null.
std::expected<std::optional<cli::CloneWindowStartupOptions>, std::string> take_pending_clone_window_options(
    Managed<cli::PendingCloneWindowOptions> state);

void register_startup_action_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
