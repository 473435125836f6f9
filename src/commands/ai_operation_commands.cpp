/*
 * Cancels a run through the operations registry in the shared AI state, and clears the usage
 * history through the settings store.
 */
#include "commands/ai_operation_commands.h"

#include "ai/ai_extension_state.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::commands {

std::expected<void, ai::AiError> cancel_ai_operation(std::string operation_id, Managed<AppState> state) {
  return state.value.ai->operations.cancel(operation_id);
}

std::expected<void, ai::AiError> clear_ai_usage_history(Managed<AppState> state) {
  // The store reports just success or failure here, so a false result becomes one fixed error code
  // with no further detail.
  if (!state.value.settings()->clear_ai_usage_history())
    return std::unexpected(ai::ai_error(ai::error_code::configuration_write_failed));
  return {};
}

void register_ai_operation_commands(CommandRegistry& registry) {
  registry.add(bind_command("cancel_ai_operation", cancel_ai_operation));
  registry.add(bind_command("clear_ai_usage_history", clear_ai_usage_history));
}

}  // namespace pelmor::commands
