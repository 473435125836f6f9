#pragma once
// The settings window's tries of a profile: the connection test of the form's values and of the
// saved profile, one page of the provider's models for either, and one OpenRouter model's details.

#include <expected>

#include "ai/ai_error.h"
#include "ai/ai_model_info.h"
#include "ai/ai_model_page.h"
#include "ai/ai_model_query.h"
#include "ai/commands/connection_commands.h"
#include "ai/commands/model_details_command.h"
#include "ai/commands/save_ai_configuration_request.h"
#include "commands/app_state.h"
#include "ipc/command_binding.h"

namespace pelmor::commands {

std::expected<ai::AiConnectionTestResult, ai::AiError> test_ai_connection_draft(ai::SaveAiConfigurationRequest request,
                                                                                Managed<AppState> state);
std::expected<ai::AiConnectionTestResult, ai::AiError> test_ai_connection(Managed<AppState> state, AppContext app);
std::expected<ai::AiModelPage, ai::AiError> discover_ai_models_draft(ai::SaveAiConfigurationRequest request,
                                                                     ai::AiModelQuery query, Managed<AppState> state);
std::expected<ai::AiModelPage, ai::AiError> discover_ai_models(ai::AiModelQuery query, Managed<AppState> state);
std::expected<ai::AiModelInfo, ai::AiError> discover_ai_model_details_draft(ai::DiscoverAiModelDetailsRequest request,
                                                                            Managed<AppState> state);

void register_ai_connection_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
