/*
 * Adapts the account commands to the AI command logic by unpacking the managed state and the
 * call's context into what that logic takes. The sign-in commands get a way to open the system
 * browser as well as the event callbacks; signing out and acknowledging a plan get the callbacks
 * alone. The bodies keep no state of their own and return the logic's result or error unchanged.
 */
#include "commands/ai_account_commands.h"
#include "settings/settings_store.h"

#include "ai/commands/openrouter_sign_in.h"
#include "commands/ai_configuration_events.h"

namespace pelmor::commands {
namespace {

// The system browser through the application handle.
ai::chatgpt::BrowserOpener browser(const AppContext& app) {
  // Captures the application handle rather than the context, so the opener does not depend on the
  // context it was made from, but the handle must outlive it. A failed open becomes false and its
  // error is dropped.
  return [&handle = app.handle()](const std::string& url) { return handle.open_url_in_browser(url).has_value(); };
}

}  // namespace

std::expected<ai::AiConfigurationView, ai::AiError> connect_chatgpt(std::string profile_id, bool reconsent,
                                                                    std::string callback_message,
                                                                    std::string operation_id, Managed<AppState> state,
                                                                    AppContext app) {
  // What settings() returns is a temporary that lasts until this whole expression ends, so the
  // store reference holds for the length of the call.
  return ai::connect_chatgpt(*state.value.ai, *state.value.settings(), configuration_events(app), browser(app),
                             {.profile_id = std::move(profile_id),
                              .reconsent = reconsent,
                              .callback_message = std::move(callback_message),
                              .operation_id = std::move(operation_id)});
}

std::expected<ai::ChatGptSignOutResult, ai::AiError> disconnect_chatgpt(std::string profile_id, Managed<AppState> state,
                                                                        AppContext app) {
  return ai::disconnect_chatgpt(*state.value.ai, *state.value.settings(), configuration_events(app), profile_id);
}

std::expected<void, ai::AiError> acknowledge_chatgpt_plan(std::string account_id, Managed<AppState> state,
                                                          AppContext app) {
  // The settings store is not passed here, unlike in the other account commands.
  return ai::acknowledge_chatgpt_plan(*state.value.ai, configuration_events(app), account_id);
}

std::expected<ai::AiConfigurationView, ai::AiError> connect_openrouter(std::string callback_message,
                                                                       Managed<AppState> state, AppContext app) {
  // No profile id or operation id goes along with this sign-in, just the callback message.
  return ai::connect_openrouter(*state.value.ai, *state.value.settings(), configuration_events(app), browser(app),
                                callback_message);
}

void register_ai_account_commands(CommandRegistry& registry) {
  // The registry finds commands by exact name, so these strings must match what the pages send.
  registry.add(bind_command("connect_chatgpt", connect_chatgpt));
  registry.add(bind_command("disconnect_chatgpt", disconnect_chatgpt));
  registry.add(bind_command("acknowledge_chatgpt_plan", acknowledge_chatgpt_plan));
  registry.add(bind_command("connect_openrouter", connect_openrouter));
}

}  // namespace pelmor::commands
