#pragma once

#include "command_registry.h"

namespace pelmor::commands {

// show_window {label}: shows and focuses the window of that label.
CommandResult show_window(CommandCall& call);

void register_window_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
