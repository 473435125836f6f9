/*
 * Translates between the provider-neutral request and result and the JSON of Bedrock's Converse
 * calls. request_body builds the message to send, and parse_response reads the reply into a
 * ProviderResult. Both work from their arguments alone and keep nothing between calls, which lets
 * one shared instance serve every caller. Neither sends or signs anything.
 */
#include "ai/api/bedrock_adapter.h"

#include <utility>

#include "support/json_reply.h"

namespace pelmor::ai {

namespace {

using nlohmann::json;

json text_block(std::string_view text) { return json{{"text", text}}; }

}  // namespace

// The unnamed parameters belong to the common adapter interface and have no effect on this body.
// In particular, a caller that passes an effort gets the same body as one that passes none.
std::expected<json, AiError> BedrockAdapter::request_body(const EffectiveAiConfiguration&, std::string_view system_text,
                                                          std::string_view user_text, std::uint32_t max_output_tokens,
                                                          const std::optional<std::string>&,
                                                          const std::optional<AiResponseSchema>& schema,
                                                          std::optional<AiStructuredOutputMode> mode,
                                                          const OpenAiCompatibleExtension*) const {
  json body = json::object();
  // An empty system text is sent too: the member's shape stays the same for every request.
  body["system"] = json::array({text_block(system_text)});
  body["messages"] = json::array({json{{"role", "user"}, {"content", json::array({text_block(user_text)})}}});
  body["inferenceConfig"] = json{{"maxTokens", max_output_tokens}};
  // The other modes add no field: json_object gives the same body as prompt_only, and a schema
  // passed with either is left out.
  if (schema && mode == AiStructuredOutputMode::json_schema) {
    // Converse takes the schema as JSON text inside a string, not as an object.
    const std::string schema_text = support::write_json_reply(schema->schema);
    body["outputConfig"] =
        json{{"textFormat",
              json{{"type", "json_schema"},
                   {"structure", json{{"jsonSchema", json{{"name", schema->name}, {"schema", schema_text}}}}}}}};
  }
  return body;
}

std::expected<ProviderResult, AiError> BedrockAdapter::parse_response(const json& reply,
                                                                      std::optional<std::string> request_id,
                                                                      const OpenAiCompatibleExtension*) const {
  // Text is the one part a reply must have. Everything read after it is optional, so a reply
  // without usage or a stop reason still succeeds.
  const json* content = json_at(reply, "/output/message/content");
  auto text = content != nullptr ? response_text(*content) : std::nullopt;
  if (!text) return std::unexpected(ai_error(error_code::invalid_response));

  ProviderResult result;
  result.text = std::move(*text);
  if (const json* stop = json_at(reply, "/stopReason"); stop != nullptr && stop->is_string()) {
    result.finish_reason = stop->get<std::string>();
    // Marks text cut off by the output limit, which may therefore end in the middle of its JSON.
    // Any other stop reason sets this to false.
    result.truncated = *result.finish_reason == "max_tokens";
  }
  // Reasoning tokens and cost are not read from the reply, so this adapter leaves those fields
  // untouched.
  result.usage.input_tokens = unsigned_at(reply, "/usage/inputTokens");
  result.usage.output_tokens = unsigned_at(reply, "/usage/outputTokens");
  result.usage.cached_tokens = unsigned_at(reply, "/usage/cacheReadInputTokens");
  result.request_id = std::move(request_id);
  // The model a prompt router chose for the request.
  if (const json* routed = json_at(reply, "/trace/promptRouter/invokedModelId"); routed && routed->is_string()) {
    result.routed_model = routed->get<std::string>();
  }
  return result;
}

// Created on the first call; the language guarantees that this happens once even when threads race
// for it.
const BedrockAdapter& bedrock_adapter() {
  static const BedrockAdapter instance;
  return instance;
}

}  // namespace pelmor::ai
