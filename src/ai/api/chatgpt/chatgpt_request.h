#pragma once
// The body a ChatGPT account's request posts to the responses endpoint: always streamed, never
// stored, with the structured-output format only in the modes that send one.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ai/ai_structured_output_mode.h"
#include "ai/api/protocol_adapter.h"
#include "ai/effective_ai_configuration.h"

namespace pelmor::ai::chatgpt {

// {"input", "instructions", "model", "store": false, "stream": true}, with "reasoning" when an
// effort is given and "text" for a schema in the jsonSchema or jsonObject mode.
nlohmann::json request_body(const EffectiveAiConfiguration& config, std::string_view instructions,
                            std::string_view prompt, const std::optional<std::string>& effort,
                            const std::optional<AiResponseSchema>& schema, std::optional<AiStructuredOutputMode> mode);

}  // namespace pelmor::ai::chatgpt
