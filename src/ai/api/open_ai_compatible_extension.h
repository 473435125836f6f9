#pragma once
// What a service that speaks the OpenAI chat protocol adds to it: headers of its own, members of
// its own in the request body, members of its own in the reply, and its own catalogue entries. The
// OpenAI adapter calls it; no call fails. Implementations are stateless shared instances.

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "ai/ai_model_info.h"
#include "ai/api/provider_request.h"
#include "ai/api/provider_result.h"
#include "ai/effective_ai_configuration.h"

namespace pelmor::ai {

class OpenAiCompatibleExtension {
 public:
  virtual ~OpenAiCompatibleExtension() = default;

  // The request with the service's own headers appended.
  virtual ProviderRequest add_headers(ProviderRequest request) const = 0;
  // The adapter's finished body, a JSON object, changed in place: the last step of building it.
  virtual void extend_request(const EffectiveAiConfiguration& config, nlohmann::json& body) const = 0;
  // The result the adapter read from `reply`, changed in place.
  virtual void extend_result(const nlohmann::json& reply, ProviderResult& result) const = 0;
  // One entry of the service's model catalogue, or none when it names no model.
  virtual std::optional<AiModelInfo> normalise_model(const nlohmann::json& entry) const = 0;
};

}  // namespace pelmor::ai
