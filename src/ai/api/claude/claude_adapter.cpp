/*
 * Turns a prompt into the body of a messages request and the reply back into a ProviderResult.
 * Replies and model entries are read by JSON pointer, so an absent member leaves its field
 * unknown; just a missing text or a missing model id ends the reading. The adapter keeps no state
 * between a request and its reply, which lets one instance serve every caller. The model readers
 * at the end stand apart from the adapter class.
 */
#include "ai/api/claude/claude_adapter.h"

#include <utility>

#include <nlohmann/json.hpp>

namespace pelmor::ai {

namespace {

using nlohmann::json;

// Only a JSON boolean counts: the string "true", the number 1 and a missing member all give false.
// The type is tested before get, which throws on another type.
bool true_at(const json& root, std::string_view pointer) {
  const json* value = json_at(root, pointer);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

}  // namespace

std::expected<json, AiError> ClaudeAdapter::request_body(const EffectiveAiConfiguration& config,
                                                         std::string_view system_text, std::string_view user_text,
                                                         std::uint32_t max_output_tokens,
                                                         const std::optional<std::string>& effort,
                                                         const std::optional<AiResponseSchema>& schema,
                                                         std::optional<AiStructuredOutputMode> mode,
                                                         const OpenAiCompatibleExtension*) const {
  // The extension parameter is unnamed because this protocol takes none. No step here can fail;
  // the expected return type comes from the shared interface.
  json body = json::object();
  body["model"] = config.model;
  body["system"] = system_text;
  // The inner braces hold pairs that start with a string, so nlohmann makes them an object;
  // json::array keeps the single message inside a list.
  body["messages"] = json::array({json{{"role", "user"}, {"content", user_text}}});
  body["max_tokens"] = max_output_tokens;
  // Collected apart so that the member can be left out whole. Effort "high" with a schema in
  // json_schema mode gives both "effort" and "format"; effort "none" without a schema leaves this
  // empty and no "output_config" is sent.
  json output = json::object();
  // "none" (the preference Off) is said by sending no effort at all.
  if (effort && *effort != "none") output["effort"] = *effort;
  // Both the schema and the json_schema mode are needed. In any other mode the schema is dropped
  // without an error, so the prompt alone has to ask for the form.
  if (schema && mode == AiStructuredOutputMode::json_schema) {
    output["format"] = json{{"type", "json_schema"}, {"schema", schema->schema}};
  }
  if (!output.empty()) body["output_config"] = std::move(output);
  return body;
}

std::expected<ProviderResult, AiError> ClaudeAdapter::parse_response(const json& reply,
                                                                     std::optional<std::string> request_id,
                                                                     const OpenAiCompatibleExtension*) const {
  // Missing content and content without text end in the same error, before any other field is
  // read.
  const json* content = json_at(reply, "/content");
  auto text = content != nullptr ? response_text(*content) : std::nullopt;
  if (!text) return std::unexpected(ai_error(error_code::invalid_response));

  ProviderResult result;
  result.text = std::move(*text);
  // Each count is optional by itself: a reply without "usage" still gives a result. No reasoning
  // count is read here.
  result.usage.input_tokens = unsigned_at(reply, "/usage/input_tokens");
  result.usage.output_tokens = unsigned_at(reply, "/usage/output_tokens");
  result.usage.cached_tokens = unsigned_at(reply, "/usage/cache_read_input_tokens");
  result.request_id = std::move(request_id);
  result.generation_id = string_at(reply, "/id");
  result.routed_model = string_at(reply, "/model");
  result.finish_reason = string_at(reply, "/stop_reason");
  // An absent stop reason compares unequal, so truncated is then false.
  result.truncated = result.finish_reason == "max_tokens";
  return result;
}

ProviderRequest ClaudeAdapter::add_protocol_headers(ProviderRequest request) const {
  request.headers.push_back({std::string(anthropic_version_header), std::string(anthropic_version)});
  return request;
}

// The local static is built on the first call, and C++ makes that initialisation thread-safe.
// Callers get a reference that they must not free.
const ClaudeAdapter& claude_adapter() {
  static const ClaudeAdapter instance;
  return instance;
}

std::optional<AiModelInfo> normalise_claude_model(const json& entry) {
  const auto id = string_at(entry, "/id");
  if (!id) return std::nullopt;
  AiModelInfo model;
  model.id = *id;
  // The id stands in for a missing display name, so a model with an id still has something to
  // show.
  model.name = string_at(entry, "/display_name").value_or(*id);
  model.input_modalities = true_at(entry, "/capabilities/image_input") ? std::vector<std::string>{"text", "image"}
                                                                       : std::vector<std::string>{"text"};
  model.created = unsigned_at(entry, "/created_at");
  model.context_length = unsigned_at(entry, "/max_input_tokens");
  model.maximum_completion_tokens = unsigned_at(entry, "/max_tokens");
  model.structured_output = true_at(entry, "/capabilities/structured_outputs");
  // Any thinking object says the model reasons, even one that says it is not supported.
  const json* thinking = json_at(entry, "/capabilities/thinking");
  // A JSON null counts the same as a missing member.
  model.reasoning = thinking != nullptr && !thinking->is_null();
  return model;
}

// None and unsupported differ: none means the entry says nothing about effort, unsupported that it
// has the member but no level is true.
std::optional<AiEffortCapability> claude_effort_capability(const json& entry) {
  const json* effort = json_at(entry, "/capabilities/effort");
  if (effort == nullptr) return std::nullopt;
  AiEffortCapability capability;
  // The order of this list is the order of the levels. With low and high true and medium missing,
  // the result is low, high and the status supported.
  for (const auto& [name, level] : {std::pair{"/low/supported", AiReasoningPreference::low},
                                    std::pair{"/medium/supported", AiReasoningPreference::medium},
                                    std::pair{"/high/supported", AiReasoningPreference::high}}) {
    if (true_at(*effort, name)) capability.levels.push_back(level);
  }
  capability.status = capability.levels.empty() ? AiEffortStatus::unsupported : AiEffortStatus::supported;
  return capability;
}

}  // namespace pelmor::ai
