#pragma once
// One stored AI provider configuration: which provider, at which address, with which models, in
// which request style, how the key goes with a request, which extra headers are sent, and the
// provider-specific options (Azure, OpenRouter, the linked ChatGPT account). The settings hold the
// profiles in order and name the selected one by its id. Values stay exactly as stored: what an
// empty one means for a request is decided where the request is configured. No key is held here;
// keys live in the desktop keyring.

#include <map>
#include <optional>
#include <string>
#include <type_traits>

#include "settings/ai/ai_effort_capability.h"
#include "settings/ai/ai_enumerations.h"
#include "settings/ai/open_router_settings.h"
#include "support/record_description.h"

namespace pelmor::ai {

// The defaults are those of a new profile; the readers fill every absent key from them.
struct AiProfile {
  std::string id = "default";                      // names the profile byte for byte
  std::optional<std::string> chat_gpt_account_id;  // the linked ChatGPT account; "" is a present id
  bool chat_gpt_disconnected = false;              // the user disconnected it; the id stays recorded
  std::string name;                                // what the user calls it
  AiProvider provider = AiProvider::open_router;
  std::string endpoint;              // base address of the provider's interface
  std::string model;                 // model identifier of requests
  std::string commit_message_model;  // model identifier of commit-message requests
  AiApiStyle api_style = AiApiStyle::chat_completions;
  std::string request_path;  // of the generation request, below the endpoint
  std::string models_path;   // of the model list, below the endpoint
  AiAuthMode auth_mode = AiAuthMode::bearer;
  std::string auth_header;       // the header that carries the key in the header mode (a name, never the key)
  std::string max_tokens_field;  // the request member that carries the output-token limit
  std::map<std::string, std::string> extra_headers;  // name to value, sent with every request
  std::string azure_deployment;
  std::string azure_api_version;
  AiReasoningPreference reasoning_preference = AiReasoningPreference::automatic;
  AiEffortCapability effort_capability;
  OpenRouterSettings open_router;

  friend bool operator==(const AiProfile&, const AiProfile&) = default;
};

constexpr auto json_description(std::type_identity<AiProfile>) {
  using R = AiProfile;
  using support::defaulted;
  using support::field;
  return support::record<R>(
      "AiProfile", field("id", &R::id, defaulted),
      field("chatGptAccountId", &R::chat_gpt_account_id, support::nullable),
      field("chatGptDisconnected", &R::chat_gpt_disconnected, defaulted), field("name", &R::name, defaulted),
      field("provider", &R::provider, defaulted), field("endpoint", &R::endpoint, defaulted),
      field("model", &R::model, defaulted), field("commitMessageModel", &R::commit_message_model, defaulted),
      field("apiStyle", &R::api_style, defaulted), field("requestPath", &R::request_path, defaulted),
      field("modelsPath", &R::models_path, defaulted), field("authMode", &R::auth_mode, defaulted),
      field("authHeader", &R::auth_header, defaulted), field("maxTokensField", &R::max_tokens_field, defaulted),
      field("extraHeaders", &R::extra_headers, defaulted), field("azureDeployment", &R::azure_deployment, defaulted),
      field("azureApiVersion", &R::azure_api_version, defaulted),
      field("reasoningPreference", &R::reasoning_preference, defaulted),
      field("effortCapability", &R::effort_capability, defaulted), field("openRouter", &R::open_router, defaulted));
}

}  // namespace pelmor::ai
