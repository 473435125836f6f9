/*
 * Builds the JSON body of one request, with the prompt as its single user message and the optional
 * fields added just when the caller supplies them.
 */
#include "ai/api/chatgpt/chatgpt_request.h"

namespace pelmor::ai::chatgpt {

using nlohmann::json;

json request_body(const EffectiveAiConfiguration& config, std::string_view instructions, std::string_view prompt,
                  const std::optional<std::string>& effort, const std::optional<AiResponseSchema>& schema,
                  std::optional<AiStructuredOutputMode> mode) {
  json body = json::object();
  body["input"] = json::array({json{{"content", prompt}, {"role", "user"}}});
  body["instructions"] = instructions;
  body["model"] = config.model;
  if (effort) body["reasoning"] = json{{"effort", *effort}};
  body["store"] = false;
  body["stream"] = true;
  // Both a schema and a mode are needed; with either missing, or with another mode, no format is
  // sent. The json_object form leaves the schema itself out of the body.
  if (schema && mode == AiStructuredOutputMode::json_schema) {
    body["text"] =
        json{{"format",
              json{{"name", schema->name}, {"schema", schema->schema}, {"strict", true}, {"type", "json_schema"}}}};
  } else if (schema && mode == AiStructuredOutputMode::json_object) {
    body["text"] = json{{"format", json{{"type", "json_object"}}}};
  }
  return body;
}

}  // namespace pelmor::ai::chatgpt
