#pragma once
// The two commands that act on AI runs from outside: cancelling one by its operation id, and
// clearing the usage history the runs leave.

#include <expected>
#include <string>

#include "ai/ai_error.h"
#include "commands/app_state.h"
#include "ipc/command_binding.h"

namespace pelmor::commands {

// Signals the run's cancel; the run answers "operationCancelled" itself. "operationNotFound".
std::expected<void, ai::AiError> cancel_ai_operation(std::string operation_id, Managed<AppState> state);
// "configurationWriteFailed", without the service's text, with the history kept.
std::expected<void, ai::AiError> clear_ai_usage_history(Managed<AppState> state);

void register_ai_operation_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
