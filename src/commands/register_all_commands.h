#pragma once
// Every command body of the program, bound to its entry of the command table in one call.

#include "ipc/command_registry.h"

namespace pelmor::commands {

// Binds each built body, and a body that answers "not available yet" to each command whose body
// has not landed, so that every entry of the table answers. Test builds add their test commands.
void register_all_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
