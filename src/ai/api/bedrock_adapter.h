#pragma once
// Amazon Bedrock's Converse protocol. The model is in the URL, so the body names none; no
// reasoning effort is ever sent, and the output-token limit always goes under "maxTokens",
// whatever field name the profile configures.

#include "ai/api/protocol_adapter.h"

namespace pelmor::ai {

class BedrockAdapter final : public ProtocolAdapter {
 public:
  // {"inferenceConfig", "messages", "system"} and, for a JSON schema in the jsonSchema mode,
  // "outputConfig" with the schema as a string of compact JSON. Never fails.
  std::expected<nlohmann::json, AiError> request_body(const EffectiveAiConfiguration& config,
                                                      std::string_view system_text, std::string_view user_text,
                                                      std::uint32_t max_output_tokens,
                                                      const std::optional<std::string>& effort,
                                                      const std::optional<AiResponseSchema>& schema,
                                                      std::optional<AiStructuredOutputMode> mode,
                                                      const OpenAiCompatibleExtension* extension) const override;

  // The text blocks of "/output/message/content" joined; "invalidResponse" when there is no text.
  std::expected<ProviderResult, AiError> parse_response(const nlohmann::json& reply,
                                                        std::optional<std::string> request_id,
                                                        const OpenAiCompatibleExtension* extension) const override;
};

// The one shared instance.
const BedrockAdapter& bedrock_adapter();

}  // namespace pelmor::ai
