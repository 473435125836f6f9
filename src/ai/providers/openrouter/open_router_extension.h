#pragma once
// What OpenRouter adds to the OpenAI chat protocol: the application's identification, the
// profile's routing, privacy and price options, the reasoning member in OpenRouter's form, the
// cost and routing the reply reports, and OpenRouter's catalogue entries.

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "ai/api/open_ai_compatible_extension.h"

namespace pelmor::ai {

class OpenRouterExtension final : public OpenAiCompatibleExtension {
 public:
  // "HTTP-Referer" (the product's site), "X-OpenRouter-Title" and "X-OpenRouter-Categories".
  ProviderRequest add_headers(ProviderRequest request) const override;
  // "reasoning_effort" becomes "reasoning", and "provider" is set from the profile's options.
  void extend_request(const EffectiveAiConfiguration& config, nlohmann::json& body) const override;
  // Cost, own-key billing, routed provider and routed model, each from the reply or else absent.
  void extend_result(const nlohmann::json& reply, ProviderResult& result) const override;
  std::optional<AiModelInfo> normalise_model(const nlohmann::json& entry) const override;
};

// The one shared instance.
const OpenRouterExtension& open_router_extension();

}  // namespace pelmor::ai
