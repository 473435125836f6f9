#pragma once
// Every command body of the program, bound to its entry of the command table in one call.

#include "ipc/command_registry.h"

namespace pelmor::commands {

// Binds the body of every entry of the table. Test builds add their test commands.
void register_all_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
