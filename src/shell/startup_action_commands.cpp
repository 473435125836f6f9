/*
 * Gives the pages two commands, each taking a waiting value out of its slot in managed state, so
 * that reading it also uses it up.
 */
#include "shell/startup_action_commands.h"

#include "command_binding.h"

namespace pelmor::shell {

std::expected<std::optional<ShellStartupAction>, std::string> get_startup_action(Managed<StartupState> state) {
  return state.value.action.take();
}

std::expected<std::optional<CloneWindowStartupOptions>, std::string> take_pending_clone_window_options(
    Managed<PendingCloneWindowOptions> state) {
  return state.value.options.take();
}

void register_startup_action_commands(CommandRegistry& registry) {
  // The command name is separate from the function's, so renaming the function leaves it
  // unchanged.
  registry.add(bind_command("get_startup_action", get_startup_action));
  registry.add(bind_command("take_pending_clone_window_options", take_pending_clone_window_options));
}

}  // namespace pelmor::shell
