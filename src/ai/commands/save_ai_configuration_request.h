#pragma once
// One AI profile as the settings window edits it: what save_ai_configuration stores and what the
// draft commands try without storing. Absent optional members keep the stored profile's value.

#include <optional>
#include <string>
#include <type_traits>

#include "settings/ai/ai_enumerations.h"
#include "settings/ai/open_router_settings.h"
#include "support/record_description.h"

namespace pelmor::ai {

struct SaveAiConfigurationRequest {
  std::optional<bool> enabled;              // absent: keep the switch when saving, on for a draft
  std::optional<std::string> profile_id;    // absent or unusable: the stored profile's, else a new one
  std::optional<std::string> profile_name;  // absent: keep
  AiProvider provider = AiProvider::disabled;
  std::string endpoint;  // empty: the provider's default
  std::string model;
  std::optional<std::string> commit_message_model;
  AiReasoningPreference reasoning_preference = AiReasoningPreference::automatic;
  std::optional<AiApiStyle> api_style;
  std::optional<std::string> request_path;
  std::optional<std::string> models_path;
  std::optional<AiAuthMode> auth_mode;
  std::optional<std::string> auth_header;
  std::optional<std::string> max_tokens_field;
  std::optional<std::string> azure_deployment;
  std::optional<std::string> azure_api_version;
  std::optional<OpenRouterSettings> open_router;  // replaces the options whole
  std::optional<std::string> api_key;             // a secret: never written, never quoted in an error

  friend bool operator==(const SaveAiConfigurationRequest&, const SaveAiConfigurationRequest&) = default;
};

// Read only, from an object or an array of all 18 values (null for an absent one).
constexpr auto json_description(std::type_identity<SaveAiConfigurationRequest>) {
  using R = SaveAiConfigurationRequest;
  using support::field;
  constexpr support::FieldRules optional{.read = support::ReadRule::optional,
                                         .write = support::WriteRule::null_when_absent};
  return support::record<R>(
      "SaveAiConfigurationRequest", field("enabled", &R::enabled, optional),
      field("profileId", &R::profile_id, optional), field("profileName", &R::profile_name, optional),
      field("provider", &R::provider), field("endpoint", &R::endpoint), field("model", &R::model),
      field("commitMessageModel", &R::commit_message_model, optional),
      field("reasoningPreference", &R::reasoning_preference), field("apiStyle", &R::api_style, optional),
      field("requestPath", &R::request_path, optional), field("modelsPath", &R::models_path, optional),
      field("authMode", &R::auth_mode, optional), field("authHeader", &R::auth_header, optional),
      field("maxTokensField", &R::max_tokens_field, optional), field("azureDeployment", &R::azure_deployment, optional),
      field("azureApiVersion", &R::azure_api_version, optional), field("openRouter", &R::open_router, optional),
      field("apiKey", &R::api_key, {.read = support::ReadRule::optional, .write = support::WriteRule::never}));
}

}  // namespace pelmor::ai
