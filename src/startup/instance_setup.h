#pragma once
// The set-up step that joins this process to the user's other running instances.

#include <expected>
#include <optional>
#include <string>

#include "cli/startup_action.h"
#include "coordinator/command_actions.h"

namespace pelmor::startup {

// The commands of other instances, acted on on the main thread, where the windows live; each
// connection's thread waits for its outcome.
coordinator::CommandHandler on_main_thread(coordinator::InstanceHost host);

// Starts the coordinator in the application's configuration folder and then, when the command line
// asked to reuse a window, hands its action to the instance focused last. True when that instance
// took it: the process is then to end with status 0, before it has shown a window. Without a
// configuration folder that can be made, the process runs alone: false, and no coordinator. Fails
// with the coordinator's text.
std::expected<bool, std::string> join_running_instances(coordinator::InstanceHost host,
                                                        const std::optional<cli::ShellStartupAction>& action);

}  // namespace pelmor::startup
