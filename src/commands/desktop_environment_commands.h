#pragma once
// The command that tells the pages which desktop they run on.

#include "ipc/command_registry.h"

namespace pelmor::commands {

void register_desktop_environment_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
