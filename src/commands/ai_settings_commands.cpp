/*
 * Connects the settings window's commands to the AI configuration logic. Commands that change a
 * profile, the consent or a key also pass the announcement callbacks and return a fresh
 * configuration view, so the page can redraw from the reply. Privacy settings and repository
 * policies are written without those callbacks and return no value. Policies and usage history
 * need the settings store alone, while the others also take the shared AI state.
 */
#include "commands/ai_settings_commands.h"
#include "settings/settings_store.h"

#include "ai/commands/api_key_commands.h"
#include "ai/commands/configuration_commands.h"
#include "ai/commands/consent.h"
#include "commands/ai_configuration_events.h"

namespace pelmor::commands {

std::expected<ai::AiConfigurationView, ai::AiError> get_ai_configuration(std::optional<std::string> profile_id,
                                                                         Managed<AppState> state) {
  // The profile id stays optional all the way down, so the choice of profile when none is given
  // belongs to the logic, not to this body.
  return ai::get_ai_configuration(*state.value.ai, *state.value.settings(), profile_id);
}

std::expected<ai::AiConfigurationView, ai::AiError> save_ai_configuration(ai::SaveAiConfigurationRequest request,
                                                                          Managed<AppState> state, AppContext app) {
  // The callbacks refer to the application handle and are meant for use while this call runs.
  return ai::save_ai_configuration(*state.value.ai, *state.value.settings(), configuration_events(app), request);
}

std::expected<ai::AiConfigurationView, ai::AiError> delete_ai_profile(std::string profile_id, Managed<AppState> state,
                                                                      AppContext app) {
  // The id is required here, unlike in reading the configuration or clearing a key, so a deletion
  // must name its profile.
  return ai::delete_ai_profile(*state.value.ai, *state.value.settings(), configuration_events(app), profile_id);
}

std::expected<ai::AiConfigurationView, ai::AiError> grant_ai_consent(Managed<AppState> state, AppContext app) {
  // Takes no profile id, so the page cannot choose through this call which profile the consent is
  // for.
  return ai::grant_ai_consent(*state.value.ai, *state.value.settings(), configuration_events(app));
}

std::expected<ai::AiConfigurationView, ai::AiError> set_ai_api_key(std::string api_key, Managed<AppState> state,
                                                                   AppContext app) {
  // The key arrives without a profile id, whereas clearing a key accepts one. A caller that wants
  // another profile's key set cannot say so here.
  return ai::set_ai_api_key(*state.value.ai, *state.value.settings(), configuration_events(app), api_key);
}

std::expected<ai::AiConfigurationView, ai::AiError> clear_ai_api_key(std::optional<std::string> profile_id,
                                                                     Managed<AppState> state, AppContext app) {
  return ai::clear_ai_api_key(*state.value.ai, *state.value.settings(), configuration_events(app), profile_id);
}

std::expected<void, ai::AiError> set_ai_privacy_settings(ai::SetAiPrivacySettingsRequest request,
                                                         Managed<AppState> state) {
  // No callbacks are passed and the reply is empty, so a page that shows these settings has to
  // read them again to see the stored state.
  return ai::set_ai_privacy_settings(*state.value.ai, *state.value.settings(), std::move(request));
}

std::expected<ai::AiRepositoryPolicy, ai::AiError> get_ai_repository_policy(std::string repo_path,
                                                                            Managed<AppState> state) {
  // The policy is looked up by repository path in the settings store, without the AI state.
  return ai::get_ai_repository_policy(*state.value.settings(), repo_path);
}

std::expected<void, ai::AiError> set_ai_repository_policy(ai::SetAiRepositoryPolicyRequest request,
                                                          Managed<AppState> state) {
  // The request is moved, so it must not be read after this call.
  return ai::set_ai_repository_policy(*state.value.settings(), std::move(request));
}

std::expected<std::vector<ai::AiUsageRecord>, std::string> get_ai_usage_history(Managed<AppState> state) {
  // Uses a plain string as its error type, so a page must not expect an AiError object from this
  // command.
  return ai::get_ai_usage_history(*state.value.settings());
}

void register_ai_settings_commands(CommandRegistry& registry) {
  // A function missing from this list cannot be reached by a page, even though it is declared in
  // the header.
  registry.add(bind_command("get_ai_configuration", get_ai_configuration));
  registry.add(bind_command("save_ai_configuration", save_ai_configuration));
  registry.add(bind_command("delete_ai_profile", delete_ai_profile));
  registry.add(bind_command("grant_ai_consent", grant_ai_consent));
  registry.add(bind_command("set_ai_api_key", set_ai_api_key));
  registry.add(bind_command("clear_ai_api_key", clear_ai_api_key));
  registry.add(bind_command("set_ai_privacy_settings", set_ai_privacy_settings));
  registry.add(bind_command("get_ai_repository_policy", get_ai_repository_policy));
  registry.add(bind_command("set_ai_repository_policy", set_ai_repository_policy));
  registry.add(bind_command("get_ai_usage_history", get_ai_usage_history));
}

}  // namespace pelmor::commands
