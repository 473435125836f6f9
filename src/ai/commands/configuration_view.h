#pragma once
// The AI configuration as the settings window shows it: the effective values of the selected
// profile, the stored profiles, where each value came from, whether a key is there, whether the
// configuration can be used now, whether its destination still needs the user's consent, and the
// linked ChatGPT account. It says only whether a key exists, never which.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "ai/ai_error.h"
#include "ai/chatgpt/chatgpt_account_view.h"
#include "ai/effective_ai_configuration.h"
#include "settings/ai/ai_profile.h"
#include "support/record_description.h"

namespace pelmor::settings {
class SettingsStore;
struct Settings;
}  // namespace pelmor::settings

namespace pelmor::ai {

struct AiExtensionState;

struct AiConfigurationView {
  std::optional<chatgpt::ChatGptAccountView> chat_gpt_account;  // ChatGPT only: the selected profile's account
  std::optional<AiError> chat_gpt_error;                        // ChatGPT only: why the accounts could not be listed
  bool enabled = false;
  std::string selected_profile_id;
  std::vector<AiProfile> profiles;
  AiProvider provider = AiProvider::disabled;
  std::string endpoint;
  std::string model;
  std::string commit_message_model;
  AiReasoningPreference reasoning_preference = AiReasoningPreference::automatic;
  AiEffortCapability effort_capability;
  std::uint32_t commit_context_limit_kib = 0;
  std::uint32_t conflict_context_limit_kib = 0;
  std::uint32_t commit_message_max_tokens = 0;
  std::uint32_t conflict_resolution_max_tokens = 0;
  std::string commit_message_prompt;
  std::string conflict_resolution_prompt;
  bool include_commit_history = false;
  bool has_api_key = false;
  bool credential_managed_by_environment = false;
  bool configured = false;
  bool insecure_transport = false;  // the endpoint is a plain http address, on this machine too
  std::map<std::string, AiConfigurationSource> sources;
  std::vector<std::string> environment_fields;
  bool consent_required = false;
};

// Written only: 25 keys in this order, all always present.
constexpr auto json_description(std::type_identity<AiConfigurationView>) {
  using R = AiConfigurationView;
  using support::field;
  using support::null_when_absent;
  return support::record<R>(
      "AiConfigurationView", field("chatGptAccount", &R::chat_gpt_account, null_when_absent),
      field("chatGptError", &R::chat_gpt_error, null_when_absent), field("enabled", &R::enabled),
      field("selectedProfileId", &R::selected_profile_id), field("profiles", &R::profiles),
      field("provider", &R::provider), field("endpoint", &R::endpoint), field("model", &R::model),
      field("commitMessageModel", &R::commit_message_model), field("reasoningPreference", &R::reasoning_preference),
      field("effortCapability", &R::effort_capability), field("commitContextLimitKib", &R::commit_context_limit_kib),
      field("conflictContextLimitKib", &R::conflict_context_limit_kib),
      field("commitMessageMaxTokens", &R::commit_message_max_tokens),
      field("conflictResolutionMaxTokens", &R::conflict_resolution_max_tokens),
      field("commitMessagePrompt", &R::commit_message_prompt),
      field("conflictResolutionPrompt", &R::conflict_resolution_prompt),
      field("includeCommitHistory", &R::include_commit_history), field("hasApiKey", &R::has_api_key),
      field("credentialManagedByEnvironment", &R::credential_managed_by_environment),
      field("configured", &R::configured), field("insecureTransport", &R::insecure_transport),
      field("sources", &R::sources), field("environmentFields", &R::environment_fields),
      field("consentRequired", &R::consent_required));
}

// The view of `settings`, which need not be the stored ones. Fails when the environment's overrides
// cannot be applied or, for a provider that uses keys, the key store cannot be read; a ChatGPT
// account listing that fails is shown in chatGptError instead. Reads the key and account stores
// inline: call it from a task-pool thread.
std::expected<AiConfigurationView, AiError> configuration_view_for_settings(const AiExtensionState& ai,
                                                                            const settings::Settings& settings);
// The view of the stored settings.
std::expected<AiConfigurationView, AiError> configuration_view(const AiExtensionState& ai,
                                                               const settings::SettingsStore& store);

}  // namespace pelmor::ai
