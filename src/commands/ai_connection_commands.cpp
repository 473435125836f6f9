/*
 * Passes connection tests and model queries on to the AI logic with the shared AI state and
 * settings store. The draft commands carry their values in a request from the page, while their
 * counterparts take no configuration and leave the logic to work from the stored one. Results and
 * errors go back unchanged.
 */
#include "commands/ai_connection_commands.h"
#include "settings/settings_store.h"

#include "commands/ai_configuration_events.h"

namespace pelmor::commands {

std::expected<ai::AiConnectionTestResult, ai::AiError> test_ai_connection_draft(ai::SaveAiConfigurationRequest request,
                                                                                Managed<AppState> state) {
  return ai::test_ai_connection_draft(*state.value.ai, *state.value.settings(), request);
}

std::expected<ai::AiConnectionTestResult, ai::AiError> test_ai_connection(Managed<AppState> state, AppContext app) {
  // The one command here that gets the announcement callbacks, so that windows and other instances
  // can be told of a change to the saved configuration. The draft test gets none.
  return ai::test_ai_connection(*state.value.ai, *state.value.settings(), configuration_events(app));
}

std::expected<ai::AiModelPage, ai::AiError> discover_ai_models_draft(ai::SaveAiConfigurationRequest request,
                                                                     ai::AiModelQuery query, Managed<AppState> state) {
  // The form's values and the query travel apart, so the same query type serves the saved profile
  // too.
  return ai::discover_ai_models_draft(*state.value.ai, *state.value.settings(), request, query);
}

std::expected<ai::AiModelPage, ai::AiError> discover_ai_models(ai::AiModelQuery query, Managed<AppState> state) {
  return ai::discover_ai_models(*state.value.ai, *state.value.settings(), query);
}

std::expected<ai::AiModelInfo, ai::AiError> discover_ai_model_details_draft(ai::DiscoverAiModelDetailsRequest request,
                                                                            Managed<AppState> state) {
  // Has no counterpart for the saved profile, so the page must send a request even for stored
  // values.
  return ai::discover_ai_model_details_draft(*state.value.ai, *state.value.settings(), request);
}

void register_ai_connection_commands(CommandRegistry& registry) {
  registry.add(bind_command("test_ai_connection_draft", test_ai_connection_draft));
  registry.add(bind_command("test_ai_connection", test_ai_connection));
  registry.add(bind_command("discover_ai_models_draft", discover_ai_models_draft));
  registry.add(bind_command("discover_ai_models", discover_ai_models));
  registry.add(bind_command("discover_ai_model_details_draft", discover_ai_model_details_draft));
}

}  // namespace pelmor::commands
