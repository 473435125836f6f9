#pragma once
// Commands of the table whose bodies are not built yet: they read their arguments like any other
// command, so a page learns of a wrong argument, and then answer that they are not available.

#include "command_registry.h"
#include "command_table.h"

namespace pelmor {

CommandResult answer_unbuilt_command(const CommandSpec& entry, CommandCall& call);

// "Command {name} is not available yet"
std::string unbuilt_command_text(std::string_view name);

}  // namespace pelmor
