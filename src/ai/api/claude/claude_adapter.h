#pragma once
// Anthropic's messages protocol: the body with the system text beside one user message, the
// protocol's version header, the reply reader, and the readers of one model-list entry and of the
// effort levels that entry says the model takes.

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "ai/ai_model_info.h"
#include "ai/api/protocol_adapter.h"
#include "settings/ai/ai_effort_capability.h"

namespace pelmor::ai {

inline constexpr std::string_view anthropic_version_header = "anthropic-version";
inline constexpr std::string_view anthropic_version = "2023-06-01";

class ClaudeAdapter final : public ProtocolAdapter {
 public:
  // "max_tokens", "messages", "model", "system" and, when it has anything, "output_config" with
  // the effort (never "none") and, in the jsonSchema mode, the schema. The profile's API style and
  // limit field, the schema's name and the extension are not used. Never fails.
  std::expected<nlohmann::json, AiError> request_body(const EffectiveAiConfiguration& config,
                                                      std::string_view system_text, std::string_view user_text,
                                                      std::uint32_t max_output_tokens,
                                                      const std::optional<std::string>& effort,
                                                      const std::optional<AiResponseSchema>& schema,
                                                      std::optional<AiStructuredOutputMode> mode,
                                                      const OpenAiCompatibleExtension* extension) const override;

  // The text blocks of "content" joined, thinking blocks passed over; "invalidResponse" when
  // there is no text.
  std::expected<ProviderResult, AiError> parse_response(const nlohmann::json& reply,
                                                        std::optional<std::string> request_id,
                                                        const OpenAiCompatibleExtension* extension) const override;

  // The request with "anthropic-version: 2023-06-01".
  ProviderRequest add_protocol_headers(ProviderRequest request) const override;
};

// The one shared instance.
const ClaudeAdapter& claude_adapter();

// One element of the model list's "data": none without a string "id".
std::optional<AiModelInfo> normalise_claude_model(const nlohmann::json& entry);

// The levels of "/capabilities/effort" whose "supported" is true, in the order low, medium, high;
// unsupported when none is; none when the entry has no effort object.
std::optional<AiEffortCapability> claude_effort_capability(const nlohmann::json& entry);

}  // namespace pelmor::ai
