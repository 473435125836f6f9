#pragma once
// The ways of asking a provider for a JSON reply, strictest first: the order in which the request
// loop steps down when a provider refuses one.

#include <optional>
#include <string_view>

namespace pelmor::ai {

enum class AiStructuredOutputMode {
  json_schema,  // the request carries the reply's full JSON schema
  json_object,  // the request asks for a JSON object, without a schema
  prompt_only,  // no structured-output field: the prompt alone asks for JSON
};

// "jsonSchema", "jsonObject" or "promptOnly": the only form in which a mode is stored or shown.
std::string_view structured_output_mode_text(AiStructuredOutputMode mode);
// The mode of exactly one of those texts.
std::optional<AiStructuredOutputMode> structured_output_mode_named(std::string_view text);

}  // namespace pelmor::ai
