/*
 * Hands the reset request to the git service in the shared state and answers its result, a failure
 * becoming error text.
 */
#include "commands/reset_commands.h"

#include "commands/repository_command_support.h"

namespace pelmor::commands {

std::expected<git::OperationResult, std::string> reset(git::ResetRequest request, Managed<AppState> state) {
  return with_error_text(state.value.git->reset(request));
}

void register_reset_commands(CommandRegistry& registry) { registry.add(bind_command("reset", reset)); }

}  // namespace pelmor::commands
