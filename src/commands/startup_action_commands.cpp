/*
 * Hands out values that wait in slots until a page asks for them. Taking a value empties its slot,
 * so the page must keep what it gets: asking again gives null unless something new was put in.
 */
#include "commands/startup_action_commands.h"

#include "ipc/command_binding.h"

namespace pelmor::commands {

std::expected<std::optional<cli::ShellStartupAction>, std::string> get_startup_action(
    Managed<cli::StartupState> state) {
  return state.value.action.take();
}

std::expected<std::optional<cli::CoordinationNotice>, std::string> get_coordination_notice(
    Managed<cli::StartupState> state) {
  return state.value.coordination_notice.take();
}

std::expected<std::optional<cli::CloneWindowStartupOptions>, std::string> take_pending_clone_window_options(
    Managed<cli::PendingCloneWindowOptions> state) {
  // This slot belongs to a state of its own, apart from the start-up state.
  return state.value.options.take();
}

void register_startup_action_commands(CommandRegistry& registry) {
  registry.add(bind_command("get_startup_action", get_startup_action));
  registry.add(bind_command("get_coordination_notice", get_coordination_notice));
  registry.add(bind_command("take_pending_clone_window_options", take_pending_clone_window_options));
}

}  // namespace pelmor::commands
