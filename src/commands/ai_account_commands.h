#pragma once
// The settings window's account commands: a ChatGPT account connected to or disconnected from a
// profile, its plan notice acknowledged, and the OpenRouter sign-in that stores a key. Each body
// hands its call to the AI command logic, which announces the changes.

#include <expected>
#include <string>

#include "ai/ai_error.h"
#include "ai/commands/chatgpt_account_commands.h"
#include "ai/commands/configuration_view.h"
#include "commands/app_state.h"
#include "ipc/command_binding.h"

namespace pelmor::commands {

std::expected<ai::AiConfigurationView, ai::AiError> connect_chatgpt(std::string profile_id, bool reconsent,
                                                                    std::string callback_message,
                                                                    std::string operation_id, Managed<AppState> state,
                                                                    AppContext app);
std::expected<ai::ChatGptSignOutResult, ai::AiError> disconnect_chatgpt(std::string profile_id, Managed<AppState> state,
                                                                        AppContext app);
std::expected<void, ai::AiError> acknowledge_chatgpt_plan(std::string account_id, Managed<AppState> state,
                                                          AppContext app);
std::expected<ai::AiConfigurationView, ai::AiError> connect_openrouter(std::string callback_message,
                                                                       Managed<AppState> state, AppContext app);

void register_ai_account_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
