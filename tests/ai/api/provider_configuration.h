#pragma once
// A provider's configuration as its defaults make it, enabled, with the endpoint a test gives:
// the request and model paths, the authentication and the limit field the provider would use.

#include <string>
#include <utility>

#include "ai/ai_provider_defaults.h"
#include "ai/effective_ai_configuration.h"

namespace pelmor::ai {

inline EffectiveAiConfiguration default_configuration(AiProvider provider, std::string endpoint) {
  const auto& defaults = provider_defaults(provider);
  EffectiveAiConfiguration config;
  config.provider = provider;
  config.enabled = true;
  config.endpoint = std::move(endpoint);
  config.api_style = defaults.api_style;
  config.request_path = std::string(defaults.request_path);
  config.models_path = std::string(defaults.models_path);
  config.auth_mode = defaults.auth_mode;
  config.auth_header = std::string(defaults.auth_header);
  config.max_tokens_field = std::string(defaults.max_tokens_field);
  return config;
}

}  // namespace pelmor::ai
