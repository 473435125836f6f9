#pragma once
// The AI configuration in force for one command: every value a request, a connection test, a model
// listing or the settings page works from, each field taken from the environment, else from the
// stored profile (or the global AI settings), else from the provider's default, and the layer that
// gave it recorded under the field's key. Built by AiLaunchOverrides::resolve; holds no secret.
//
// The checks of where a request may go, and the names under which its key and the user's consent
// are filed, are operations of the record (ai_destination.cpp). Those names are stored: a change of
// their form makes earlier consents and keys unreachable.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "ai/ai_error.h"
#include "settings/ai/ai_effort_capability.h"
#include "settings/ai/ai_enumerations.h"
#include "settings/ai/open_router_settings.h"
#include "support/record_description.h"

namespace pelmor::ai {

// The layer a value came from. The global AI settings count as the stored profile.
enum class AiConfigurationSource { environment, stored_profile, provider_default };

constexpr auto json_description(std::type_identity<AiConfigurationSource>) {
  using enum AiConfigurationSource;
  return support::enumeration<AiConfigurationSource>(
      {{environment, "Environment"}, {stored_profile, "StoredProfile"}, {provider_default, "ProviderDefault"}});
}

struct EffectiveAiConfiguration {
  AiProvider provider = AiProvider::disabled;
  bool enabled = false;
  std::string endpoint;
  std::string model;
  std::string commit_message_model;
  AiApiStyle api_style = AiApiStyle::chat_completions;
  std::string request_path;
  std::string models_path;
  AiAuthMode auth_mode = AiAuthMode::bearer;
  std::string auth_header;
  std::string max_tokens_field;
  std::map<std::string, std::string> extra_headers;
  std::string azure_deployment;
  std::string azure_api_version;
  AiReasoningPreference reasoning_preference = AiReasoningPreference::automatic;
  OpenRouterSettings open_router;
  std::string profile_id;                         // the stored profile consulted, or "environment"
  std::optional<std::string> chatgpt_account_id;  // the linked account, unless disconnected
  AiEffortCapability effort_capability;
  std::uint32_t commit_context_limit_kib = 0;
  std::uint32_t conflict_context_limit_kib = 0;
  std::uint32_t commit_message_max_tokens = 0;
  std::uint32_t conflict_resolution_max_tokens = 0;
  std::string commit_message_prompt;
  std::string conflict_resolution_prompt;
  bool include_commit_history = false;
  std::vector<std::string> global_exclusions;
  bool has_environment_api_key = false;  // the key itself is asked of the overrides again
  // By source key ("provider", "endpoint", ...). The OpenRouter keys only where the environment set
  // the member; every other key always.
  std::map<std::string, AiConfigurationSource> sources;
  std::vector<std::string> environment_fields;  // the keys the environment gave, in resolution order

  // Whether the endpoint is valid and on this machine; false when it is not valid.
  bool endpoint_is_loopback() const;
  // "scheme://host" with ":port" when the port is not the scheme's default.
  std::expected<std::string, AiError> destination_authority() const;
  // "Provider:" and the destination authority: what the user's consent is filed under.
  std::expected<std::string, AiError> consent_key() const;
  // "profile:Provider:host" with ":port": what the stored key is filed under. The scheme is left
  // out, so one profile keeps its key when its address changes between http and https.
  std::expected<std::string, AiError> credential_scope() const;
  // A ChatGPT configuration must be the fixed route of the signed-in account, unchanged; any other
  // provider passes.
  std::expected<void, AiError> validate_chatgpt_route() const;

  friend bool operator==(const EffectiveAiConfiguration&, const EffectiveAiConfiguration&) = default;
};

}  // namespace pelmor::ai
