#pragma once
// The set-up step that joins this process to the user's other running instances.

#include <optional>
#include <string>

#include "cli/startup_action.h"
#include "coordinator/command_actions.h"

namespace pelmor::startup {

// The commands of other instances, acted on on the main thread, where the windows live; each
// connection's thread waits for its outcome.
coordinator::CommandHandler on_main_thread(coordinator::InstanceHost host);

struct InstanceJoin {
  // Another instance took the command line's action: the process is then to end with status 0,
  // before it has shown a window.
  bool handed_on = false;
  // The process runs alone although it has a configuration folder, and why, for the main window.
  std::optional<cli::CoordinationNotice> running_alone;
};

// Starts the coordinator in the application's configuration folder and then, when the command line
// asked to reuse a window, hands its action to the instance focused last. Without a configuration
// folder that can be made, or one in which the coordinator cannot start (its registry cannot be
// written), the process runs alone, with no coordinator and nothing handed on.
InstanceJoin join_running_instances(coordinator::InstanceHost host,
                                    const std::optional<cli::ShellStartupAction>& action);

}  // namespace pelmor::startup
