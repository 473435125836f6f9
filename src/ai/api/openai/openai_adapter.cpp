/*
 * Builds request bodies in two styles and reads replies of either style. The request follows the
 * configured API style, but the reader goes by the members it finds in the reply, so it needs no
 * configuration. An extension, when there is one, acts last in both directions, on the finished
 * body and on the filled result.
 */
#include "ai/api/openai/openai_adapter.h"

#include <utility>

#include <nlohmann/json.hpp>

namespace pelmor::ai {

namespace {

using nlohmann::json;

// The count at `first`, or at `second` only when `first` is not there at all: a null or a
// fraction under the first name leaves the count unknown.
std::optional<std::uint64_t> count_at(const json& reply, std::string_view first, std::string_view second) {
  // With "prompt_tokens" null and "input_tokens" 12 the count is unknown, not 12.
  return json_at(reply, first) != nullptr ? unsigned_at(reply, first) : unsigned_at(reply, second);
}

std::optional<std::string> reply_text(const json& reply) {
  // The mere presence of "choices" decides: an empty list gives no text even when "output_text" is
  // there too.
  if (reply.is_object() && reply.contains("choices")) {
    // A chat-completions reply: its first message or nothing, never text found elsewhere.
    const json* content = json_at(reply, "/choices/0/message/content");
    return content != nullptr ? response_text(*content) : std::nullopt;
  }
  if (auto text = string_at(reply, "/output_text")) return text;
  return responses_output_text(reply);
}

}  // namespace

std::expected<json, AiError> OpenAiAdapter::request_body(const EffectiveAiConfiguration& config,
                                                         std::string_view system_text, std::string_view user_text,
                                                         std::uint32_t max_output_tokens,
                                                         const std::optional<std::string>& effort,
                                                         const std::optional<AiResponseSchema>& schema,
                                                         std::optional<AiStructuredOutputMode> mode,
                                                         const OpenAiCompatibleExtension* extension) const {
  // Any other style takes the responses branch, here and again for the structured output.
  const bool chat = config.api_style == AiApiStyle::chat_completions;
  json body = json::object();
  body["model"] = config.model;
  if (chat) {
    body["messages"] = json::array(
        {json{{"role", "system"}, {"content", system_text}}, json{{"role", "user"}, {"content", user_text}}});
  } else {
    body["instructions"] = system_text;
    body["input"] = user_text;
  }
  // The name of the limit comes from the configuration. It must differ from the members set above,
  // because the assignment would replace one of the same name.
  body[config.max_tokens_field] = max_output_tokens;
  // Whatever value is given is sent, "none" included; only an absent effort leaves the member out.
  if (effort) body["reasoning_effort"] = *effort;
  // Without a schema no format is sent, even in json_object mode, although that form does not use
  // the schema's content.
  if (schema && mode && *mode != AiStructuredOutputMode::prompt_only) {
    const bool with_schema = *mode == AiStructuredOutputMode::json_schema;
    if (chat) {
      body["response_format"] =
          with_schema
              ? json{{"type", "json_schema"},
                     {"json_schema", json{{"name", schema->name}, {"strict", true}, {"schema", schema->schema}}}}
              : json{{"type", "json_object"}};
    } else {
      // The responses style puts the schema's members beside "type", not under a member of its own.
      const json format =
          with_schema
              ? json{{"type", "json_schema"}, {"name", schema->name}, {"strict", true}, {"schema", schema->schema}}
              : json{{"type", "json_object"}};
      body["text"] = json{{"format", format}};
    }
  }
  // Called after every member is set, so the extension can see and change all of them.
  if (extension != nullptr) extension->extend_request(config, body);
  return body;
}

std::expected<ProviderResult, AiError> OpenAiAdapter::parse_response(const json& reply,
                                                                     std::optional<std::string> request_id,
                                                                     const OpenAiCompatibleExtension* extension) const {
  // Text is the one thing a reply must have; the fields below may each stay unknown.
  auto text = reply_text(reply);
  if (!text) return std::unexpected(ai_error(error_code::invalid_response));

  ProviderResult result;
  result.text = std::move(*text);
  // The chat-completions name is tried first and the responses name second, here and for the
  // counts that follow.
  result.usage.input_tokens = count_at(reply, "/usage/prompt_tokens", "/usage/input_tokens");
  result.usage.output_tokens = count_at(reply, "/usage/completion_tokens", "/usage/output_tokens");
  result.usage.reasoning_tokens = count_at(reply, "/usage/completion_tokens_details/reasoning_tokens",
                                           "/usage/output_tokens_details/reasoning_tokens");
  result.usage.cached_tokens =
      count_at(reply, "/usage/prompt_tokens_details/cached_tokens", "/usage/input_tokens_details/cached_tokens");
  result.request_id = std::move(request_id);
  result.generation_id = string_at(reply, "/id");

  // The two styles report their end in different places, so both are read; an absent one is an
  // empty optional and equals no string.
  const auto finish = string_at(reply, "/choices/0/finish_reason");
  const auto status = string_at(reply, "/status");
  // "length" wins over any status. Otherwise a status of "incomplete" marks the text as cut off:
  // without a finish reason it also becomes the reason, while "stop" and no status give "stop" and
  // not truncated.
  if (finish == "length") {
    result.truncated = true;
    result.finish_reason = finish;
  } else {
    result.truncated = status == "incomplete";
    result.finish_reason = finish ? finish : status;
  }
  // Runs last, so what the extension writes is not overwritten by the fields read above.
  if (extension != nullptr) extension->extend_result(reply, result);
  return result;
}

const OpenAiAdapter& openai_adapter() {
  static const OpenAiAdapter instance;
  return instance;
}

std::optional<AiModelInfo> normalise_openai_compatible_model(const json& entry) {
  const auto id = string_at(entry, "/id");
  if (!id) return std::nullopt;
  AiModelInfo model;
  model.id = *id;
  // A "display_name" of any kind hides "name", even one that is not a string.
  const json* name = json_at(entry, "/display_name");
  if (name == nullptr) name = json_at(entry, "/name");
  // With id "a", display name 7 and name "B" the result is "a": the fallback for a wrong type is
  // the id, not the other member.
  model.name = name != nullptr && name->is_string() ? name->get<std::string>() : *id;
  model.created = unsigned_at(entry, "/created");
  return model;
}

}  // namespace pelmor::ai
