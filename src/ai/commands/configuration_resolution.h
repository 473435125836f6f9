#pragma once
// The configuration and credential a provider is called with: for the stored, selected profile
// (what every AI feature runs on) and for a settings-window draft that is not stored. And the two
// checks of a ChatGPT profile: a signed-in account whose plan allows use, and a link that did not
// change while a run was under way.
//
// Each works on a copy of the settings; nothing here writes settings, keys or accounts. The key
// store and the account store are read inline: call these from a task-pool thread.

#include <expected>
#include <string>

#include "ai/ai_error.h"
#include "ai/commands/save_ai_configuration_request.h"
#include "ai/effective_ai_configuration.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::ai {

struct AiExtensionState;

// What the configuration is for. Only a commit message changes it: its own model, when set,
// replaces the main one.
enum class AiConfigurationTask { general, commit_message, conflict_resolution, writing };

struct ResolvedAiConfiguration {
  EffectiveAiConfiguration configuration;
  // The API key to send, or empty when the provider is reached without one (a ChatGPT account, a
  // local server, authentication "None"). A secret: never logged, shown or answered.
  std::string credential;
};

// A local server (Ollama, LM Studio or a compatible one) on this machine, or authentication "None".
bool reached_without_key(const EffectiveAiConfiguration& configuration);

// The ChatGPT profile's account is listed, signed in and its plan enabled: chatGptSignInRequired
// (no link, no such account, signed out), chatGptPlanDisabled, chatGptStorageFailed (no account
// service), or the listing's error.
std::expected<void, AiError> require_chatgpt_account(const AiExtensionState& ai,
                                                     const EffectiveAiConfiguration& configuration);

// The selected profile with the environment's overrides, checked, with its credential: a ChatGPT
// account's check, nothing for a local server or authentication "None", else the environment's or
// the stored key (notConfigured without one).
std::expected<ResolvedAiConfiguration, AiError> configured_settings(const AiExtensionState& ai,
                                                                    const settings::SettingsStore& store,
                                                                    AiConfigurationTask task, bool model_required);

// The request as if it were stored and selected (AI on unless it says otherwise), checked, with
// the key it sends, else the environment's, else the stored one; apiKeyRequired when a provider
// that needs a key has none.
std::expected<ResolvedAiConfiguration, AiError> draft_configuration(const AiExtensionState& ai,
                                                                    const settings::SettingsStore& store,
                                                                    const SaveAiConfigurationRequest& request,
                                                                    bool model_required);

// For a ChatGPT configuration: its stored profile still exists as a connected ChatGPT profile
// linked to the same account, else operationCancelled. Any other provider passes. Call it once the
// run is registered, before the provider is asked, and again before its answer is used.
std::expected<void, AiError> require_unchanged_chatgpt_profile(const settings::SettingsStore& store,
                                                               const EffectiveAiConfiguration& configuration);

}  // namespace pelmor::ai
