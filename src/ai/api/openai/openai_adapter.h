#pragma once
// The OpenAI-compatible protocol, spoken by OpenAI and by every server that copies it (OpenRouter
// through its extension): the chat-completions and the responses request styles, chosen by the
// profile's API style, and the reader of one entry of such a server's model list.

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "ai/ai_model_info.h"
#include "ai/api/protocol_adapter.h"

namespace pelmor::ai {

class OpenAiAdapter final : public ProtocolAdapter {
 public:
  // "model", the two messages (or "instructions" and "input"), the limit under the profile's
  // field name, "reasoning_effort" when an effort is given, and the structured-output member of
  // the mode; then the extension's additions. Never fails.
  std::expected<nlohmann::json, AiError> request_body(const EffectiveAiConfiguration& config,
                                                      std::string_view system_text, std::string_view user_text,
                                                      std::uint32_t max_output_tokens,
                                                      const std::optional<std::string>& effort,
                                                      const std::optional<AiResponseSchema>& schema,
                                                      std::optional<AiStructuredOutputMode> mode,
                                                      const OpenAiCompatibleExtension* extension) const override;

  // The first choice's content in a chat-completions reply, else "output_text", else the text
  // parts of "output"; "invalidResponse" when there is none.
  std::expected<ProviderResult, AiError> parse_response(const nlohmann::json& reply,
                                                        std::optional<std::string> request_id,
                                                        const OpenAiCompatibleExtension* extension) const override;

  bool supports_json_object() const override { return true; }
};

// The one shared instance.
const OpenAiAdapter& openai_adapter();

// One element of a model list's "data": none without a string "id".
std::optional<AiModelInfo> normalise_openai_compatible_model(const nlohmann::json& entry);

}  // namespace pelmor::ai
