#pragma once
// The commands that open a repository's folder outside the program: in the desktop's file manager
// or in a terminal emulator chosen by the terminal settings.

#include <string_view>

#include "ipc/command_registry.h"
#include "terminal/launch_records.h"

namespace pelmor::commands {

// The saved terminal choice from the two settings: "auto", "custom" with the command line, or an id.
terminal::TerminalPreference linux_terminal_preference(std::string_view emulator, std::string_view custom_command);

void register_repository_open_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
