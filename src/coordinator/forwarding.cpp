/*
 * Turns a start's action into a command, sends it to the instance focused last, and retires this
 * one when the command is accepted.
 */
#include "coordinator/forwarding.h"

#include "coordinator/control_client.h"

namespace pelmor::coordinator {

std::optional<CoordinatorCommand> reuse_window_command(const cli::ShellStartupAction& action) {
  if (action.routing != cli::WindowRouting::reuse_window) return std::nullopt;
  switch (action.action) {
    case cli::ContextAction::open_repo:
      return CoordinatorCommand{OpenRepo{action.path}};
    case cli::ContextAction::initialise_repo:
      return CoordinatorCommand{InitialiseRepo{action.path}};
    case cli::ContextAction::clone_repo:
    case cli::ContextAction::local_copy_repo:
      // Without options there is no command, so forwarding gives up before it looks for a target.
      if (!action.window_options) return std::nullopt;
      return CoordinatorCommand{OpenCloneWindow{*action.window_options}};
  }
  return std::nullopt;
}

bool forward_reuse_window_action(InstanceCoordinator& coordinator, const cli::ShellStartupAction& action) {
  const auto command = reuse_window_command(action);
  if (!command) return false;
  const auto target = coordinator.find_recent_instance();
  if (!target) return false;
  if (!send_command(target->port, target->token, *command)) return false;
  // Reached only after a successful send: every earlier return leaves the heartbeat and the
  // registry entry alone, as a process that carries on still needs both.
  coordinator.retire();
  return true;
}

bool forward_reuse_window_action(const cli::ShellStartupAction& action) {
  auto* coordinator = running_coordinator();
  return coordinator != nullptr && forward_reuse_window_action(*coordinator, action);
}

}  // namespace pelmor::coordinator
