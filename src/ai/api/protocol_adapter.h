#pragma once
// A provider's wire format: how the request loop's prompt becomes the provider's JSON body, and
// how the provider's JSON reply becomes a result. Everything around it (the URL, authentication,
// sending, time-outs, fallbacks, refused replies) is the loop's. Implementations are stateless
// shared instances, one per protocol.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ai/ai_error.h"
#include "ai/ai_structured_output_mode.h"
#include "ai/api/open_ai_compatible_extension.h"
#include "ai/api/provider_request.h"
#include "ai/api/provider_result.h"
#include "ai/effective_ai_configuration.h"

namespace pelmor::ai {

// The JSON schema a caller expects its reply to follow, and the name the schema is sent under.
struct AiResponseSchema {
  std::string name;
  nlohmann::json schema;
};

class ProtocolAdapter {
 public:
  virtual ~ProtocolAdapter() = default;

  // The body of one attempt. `effort` is the reasoning effort to ask for, or none; `schema` and
  // `mode` ask for a structured reply only when both are given; `extension` is the provider's own
  // additions, for the adapters that take them.
  virtual std::expected<nlohmann::json, AiError> request_body(const EffectiveAiConfiguration& config,
                                                              std::string_view system_text, std::string_view user_text,
                                                              std::uint32_t max_output_tokens,
                                                              const std::optional<std::string>& effort,
                                                              const std::optional<AiResponseSchema>& schema,
                                                              std::optional<AiStructuredOutputMode> mode,
                                                              const OpenAiCompatibleExtension* extension) const = 0;

  // The result of a 2xx reply's JSON; `request_id` is the reply's, from its headers.
  virtual std::expected<ProviderResult, AiError> parse_response(const nlohmann::json& reply,
                                                                std::optional<std::string> request_id,
                                                                const OpenAiCompatibleExtension* extension) const = 0;

  // Headers the protocol itself needs; by default none.
  virtual ProviderRequest add_protocol_headers(ProviderRequest request) const { return request; }

  // Whether the provider takes the plain JSON-object form of a structured reply; when it does not,
  // a refused JSON schema steps down to the prompt alone.
  virtual bool supports_json_object() const { return false; }
};

}  // namespace pelmor::ai
