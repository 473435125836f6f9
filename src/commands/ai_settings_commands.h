#pragma once
// The settings window's AI commands: the configuration view, saving and deleting profiles, API
// keys, consent, the privacy settings, the repository policies and the usage history. Each body
// hands its call to the AI command logic; the changes of profiles, keys and consent are announced
// by that logic, to this instance's windows and to the other instances.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ai/ai_error.h"
#include "ai/commands/configuration_view.h"
#include "ai/commands/data_protection_commands.h"
#include "ai/commands/save_ai_configuration_request.h"
#include "commands/app_state.h"
#include "ipc/command_binding.h"

namespace pelmor::commands {

std::expected<ai::AiConfigurationView, ai::AiError> get_ai_configuration(std::optional<std::string> profile_id,
                                                                         Managed<AppState> state);
std::expected<ai::AiConfigurationView, ai::AiError> save_ai_configuration(ai::SaveAiConfigurationRequest request,
                                                                          Managed<AppState> state, AppContext app);
std::expected<ai::AiConfigurationView, ai::AiError> delete_ai_profile(std::string profile_id, Managed<AppState> state,
                                                                      AppContext app);
std::expected<ai::AiConfigurationView, ai::AiError> grant_ai_consent(Managed<AppState> state, AppContext app);
std::expected<ai::AiConfigurationView, ai::AiError> set_ai_api_key(std::string api_key, Managed<AppState> state,
                                                                   AppContext app);
std::expected<ai::AiConfigurationView, ai::AiError> clear_ai_api_key(std::optional<std::string> profile_id,
                                                                     Managed<AppState> state, AppContext app);
// Runs on the main thread and writes the configuration file there.
std::expected<void, ai::AiError> set_ai_privacy_settings(ai::SetAiPrivacySettingsRequest request,
                                                         Managed<AppState> state);
std::expected<ai::AiRepositoryPolicy, ai::AiError> get_ai_repository_policy(std::string repo_path,
                                                                            Managed<AppState> state);
std::expected<void, ai::AiError> set_ai_repository_policy(ai::SetAiRepositoryPolicyRequest request,
                                                          Managed<AppState> state);
std::expected<std::vector<ai::AiUsageRecord>, std::string> get_ai_usage_history(Managed<AppState> state);

void register_ai_settings_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
