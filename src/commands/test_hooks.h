#pragma once
// Commands that exist only in the test build, so end-to-end tests can reach the shell's mechanisms
// before the real commands use them. The shipped program has none of them.

#include "ipc/command_registry.h"

namespace pelmor::commands {

void register_test_hooks(CommandRegistry& registry);

}  // namespace pelmor::commands
