#pragma once
// A start with --reuse-window hands its action (open, initialise, clone, local copy) to the instance
// whose main window was focused last; when that one accepts it, this process ends without a window
// of its own. Otherwise it starts as usual and carries the action out itself, so nothing is lost.

#include <optional>

#include "cli/startup_action.h"
#include "coordinator/control_messages.h"
#include "coordinator/instance_coordinator.h"

namespace pelmor::coordinator {

// The command that carries the action to another instance; nothing when the command line did not
// ask to reuse a window, or a clone or copy has no window options.
std::optional<CoordinatorCommand> reuse_window_command(const cli::ShellStartupAction& action);

// Sends the action to the live other instance focused last and reports whether it was accepted. An
// accepted action retires this instance first (stops its heartbeat and removes its entry), so that
// the next start with --reuse-window does not pick the process that is about to end.
bool forward_reuse_window_action(InstanceCoordinator& coordinator, const cli::ShellStartupAction& action);

// The same with the process's coordinator; false before init.
bool forward_reuse_window_action(const cli::ShellStartupAction& action);

}  // namespace pelmor::coordinator
