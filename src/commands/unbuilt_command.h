#pragma once
// Commands of the table whose bodies are not built yet: they read their arguments like any other
// command, so a page learns of a wrong argument, and then answer that they are not available.

#include <span>
#include <string_view>

#include "ipc/command_registry.h"
#include "ipc/command_table.h"

namespace pelmor {

// The names of those commands, sorted.
std::span<const std::string_view> unbuilt_command_names();

// Registers each of them with a body that reads its arguments and answers that it is not available.
void register_unbuilt_commands(CommandRegistry& registry);

CommandResult answer_unbuilt_command(const CommandSpec& entry, CommandCall& call);

// "Command {name} is not available yet"
std::string unbuilt_command_text(std::string_view name);

}  // namespace pelmor
