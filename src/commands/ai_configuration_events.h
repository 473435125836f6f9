#pragma once
// The announcement of an AI configuration change as a command body makes it: this instance's
// windows through the application handle, the other instances through the registry's announcer,
// which the table hands to the bodies that announce themselves.

#include "ai/commands/configuration_events.h"
#include "ipc/command_binding.h"

namespace pelmor::commands {

// Holds on to `app`'s handle: use it while the call runs.
ai::AiConfigurationEvents configuration_events(const AppContext& app);

}  // namespace pelmor::commands
