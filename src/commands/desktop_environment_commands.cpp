/*
 * Binds the startup detection function straight to a command name, with no handler of its own in
 * between.
 */
#include "commands/desktop_environment_commands.h"

#include "ipc/command_binding.h"
#include "startup/desktop_environment.h"

namespace pelmor::commands {

void register_desktop_environment_commands(CommandRegistry& registry) {
  registry.add(bind_command("detect_desktop_environment", startup::detect_desktop_environment));
}

}  // namespace pelmor::commands
