/*
 * Checks the OpenAI adapter in both directions and for both API styles, chat completions and
 * responses. Request bodies are compared as dumped text with alphabetically sorted keys; replies
 * and model entries are parsed from literal JSON and compared field by field. An optional
 * extension takes part in both directions: it may change the finished body before it is returned
 * and the result after it has been read. Many reply cases fix which of two alternative JSON keys
 * wins when both are there.
 */
#include "ai/api/openai/openai_adapter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace pelmor::ai {
namespace {

using nlohmann::json;

const AiResponseSchema openai_schema{.name = "pelmor_conflict_resolution",
                                     .schema = json::parse(R"({"type":"object"})")};

// The field is the JSON key under which the token limit is written, so the same limit of 512 can
// appear as "max_completion_tokens" or "max_tokens".
EffectiveAiConfiguration config(AiApiStyle style, std::string field = "max_completion_tokens") {
  EffectiveAiConfiguration out;
  out.provider = AiProvider::open_ai;
  out.model = "m";
  out.api_style = style;
  out.max_tokens_field = std::move(field);
  return out;
}

// Returns the body as text, or "" after reporting a failed build. The prompts "S" and "U" and the
// limit 512 are fixed, so they recur in the expected strings.
std::string openai_body(const EffectiveAiConfiguration& with, const std::optional<std::string>& effort,
                        const std::optional<AiResponseSchema>& with_schema, std::optional<AiStructuredOutputMode> mode,
                        const OpenAiCompatibleExtension* extension = nullptr) {
  const auto built = openai_adapter().request_body(with, "S", "U", 512, effort, with_schema, mode, extension);
  EXPECT_TRUE(built);
  return built ? built->dump() : "";
}

TEST(OpenAiAdapter, WritesTheChatCompletionsBody) {
  const auto chat = config(AiApiStyle::chat_completions);
  EXPECT_EQ(
      openai_body(chat, "low", openai_schema, AiStructuredOutputMode::json_object),
      R"({"max_completion_tokens":512,"messages":[{"content":"S","role":"system"},{"content":"U","role":"user"}],)"
      R"("model":"m","reasoning_effort":"low","response_format":{"type":"json_object"}})");
  const std::string plain =
      R"({"max_completion_tokens":512,"messages":[{"content":"S","role":"system"},{"content":"U","role":"user"}],"model":"m"})";
  // A response_format needs both a schema and a mode that asks for JSON. With prompt_only, without
  // a schema or without a mode the body stays the plain one.
  EXPECT_EQ(openai_body(chat, std::nullopt, openai_schema, AiStructuredOutputMode::prompt_only), plain);
  EXPECT_EQ(openai_body(chat, std::nullopt, std::nullopt, AiStructuredOutputMode::json_schema), plain);
  EXPECT_EQ(openai_body(chat, std::nullopt, openai_schema, std::nullopt), plain);
  // The effort "none" is sent as it is, whereas the Claude adapter leaves it out.
  EXPECT_EQ(json::parse(openai_body(chat, "none", std::nullopt, std::nullopt))["reasoning_effort"], "none");
  EXPECT_EQ(json::parse(
                openai_body(chat, std::nullopt, openai_schema, AiStructuredOutputMode::json_schema))["response_format"]
                .dump(),
            R"({"json_schema":{"name":"pelmor_conflict_resolution","schema":{"type":"object"},"strict":true},)"
            R"("type":"json_schema"})");
}

TEST(OpenAiAdapter, WritesTheResponsesBody) {
  // The token field comes from the configuration in this style too, so "max_tokens" is expected in
  // the bodies below.
  const auto responses = config(AiApiStyle::responses, "max_tokens");
  // The system prompt moves to "instructions" and the user prompt to "input". The schema's name,
  // body and strict flag sit directly beside the type under "text.format", not inside a
  // "json_schema" object as in chat completions.
  EXPECT_EQ(openai_body(responses, "high", openai_schema, AiStructuredOutputMode::json_schema),
            R"({"input":"U","instructions":"S","max_tokens":512,"model":"m","reasoning_effort":"high",)"
            R"("text":{"format":{"name":"pelmor_conflict_resolution","schema":{"type":"object"},"strict":true,)"
            R"("type":"json_schema"}}})");
  EXPECT_EQ(
      openai_body(responses, std::nullopt, openai_schema, AiStructuredOutputMode::json_object),
      R"({"input":"U","instructions":"S","max_tokens":512,"model":"m","text":{"format":{"type":"json_object"}}})");
  EXPECT_EQ(openai_body(responses, std::nullopt, openai_schema, AiStructuredOutputMode::prompt_only),
            R"({"input":"U","instructions":"S","max_tokens":512,"model":"m"})");
}

// Leaves a mark on the body and on the result, and records what it was handed, so a test can tell
// when the adapter calls it.
class RecordingExtension final : public OpenAiCompatibleExtension {
 public:
  // Mutable because extend_request is const in the interface.
  mutable json seen;
  ProviderRequest add_headers(ProviderRequest request) const override { return request; }
  void extend_request(const EffectiveAiConfiguration&, json& body) const override {
    // The copy has to be taken before the temperature is added, or the test could not tell the
    // adapter's own body from the extended one.
    seen = body;
    body["temperature"] = 0;
  }
  void extend_result(const json&, ProviderResult& result) const override { result.routed_provider = "p"; }
  std::optional<AiModelInfo> normalise_model(const json&) const override { return std::nullopt; }
};

TEST(OpenAiAdapter, HandsTheFinishedBodyAndResultToTheExtension) {
  const RecordingExtension extension;
  const auto chat = config(AiApiStyle::chat_completions);
  const json built =
      json::parse(openai_body(chat, "low", openai_schema, AiStructuredOutputMode::json_object, &extension));
  // The format and the effort were already in the body when the extension saw it, so an extension
  // can rely on them and alter them.
  EXPECT_TRUE(extension.seen.contains("response_format"));
  EXPECT_TRUE(extension.seen.contains("reasoning_effort"));
  EXPECT_FALSE(extension.seen.contains("temperature"));
  EXPECT_EQ(built["temperature"], 0);
  const auto result =
      openai_adapter().parse_response(json::parse(R"({"choices":[{"message":{"content":"x"}}]})"), "r", &extension);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->routed_provider, "p");
}

TEST(OpenAiAdapter, ReadsReplies) {
  struct Case {
    const char* reply;
    std::string text;
    bool truncated;
    std::optional<std::string> finish;
  };
  // An empty text is a valid reply as long as it is a string. Parts of a content list are joined,
  // "a" and "b" to "ab", and a part of type "reasoning" is dropped. With choices present,
  // finish_reason decides and "status" is ignored; otherwise the status is the finish reason, and
  // "incomplete" means truncated.
  const Case cases[] = {
      {R"({"choices":[{"message":{"content":""},"finish_reason":"stop"}]})", "", false, "stop"},
      {R"({"choices":[{"message":{"content":[{"text":"a"},{"text":"b"}]},"finish_reason":"length"}],"status":"x"})",
       "ab", true, "length"},
      {R"({"output_text":"a","status":"incomplete"})", "a", true, "incomplete"},
      {R"({"output_text":"","status":"completed"})", "", false, "completed"},
      {R"({"output":[{"content":[{"type":"output_text","text":"o"},{"type":"reasoning","text":"no"}]}]})", "o", false,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const auto result = openai_adapter().parse_response(json::parse(c.reply), std::nullopt, nullptr);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, c.text);
    EXPECT_EQ(result->truncated, c.truncated);
    EXPECT_EQ(result->finish_reason, c.finish);
  }
}

TEST(OpenAiAdapter, RefusesRepliesWithoutText) {
  // Once "choices" is present, even as null, the adapter does not fall back to "output_text". A
  // refusal message is not passed off as the answer, and an empty output list counts as no text,
  // unlike an empty string.
  for (const char* reply : {
           R"({"choices":[{"message":{"content":null}}],"output_text":"x"})",
           R"({"choices":[{"message":{"content":null,"refusal":"I cannot"}}]})",
           R"({"choices":null,"output_text":"x"})",
           R"({"error":{"message":"overloaded","code":"x"}})",
           R"({"output":[]})",
       }) {
    SCOPED_TRACE(reply);
    const auto result = openai_adapter().parse_response(json::parse(reply), "req", nullptr);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ai_error(error_code::invalid_response));
  }
}

TEST(OpenAiAdapter, ReadsUsageUnderEitherName) {
  // The first name wins by being present, not by being usable. A null prompt_tokens hides the
  // input_tokens of 7, and 12.0, which is no integer in JSON terms here, hides the output_tokens
  // of 3. The reasoning and cached counts are still found under the names of the responses style.
  const auto result = openai_adapter().parse_response(
      json::parse(R"({"id":"gen-1","output_text":"t","usage":{"prompt_tokens":null,"input_tokens":7,
          "completion_tokens":12.0,"output_tokens":3,"output_tokens_details":{"reasoning_tokens":2},
          "input_tokens_details":{"cached_tokens":0}}})"),
      "req-1", nullptr);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->usage.input_tokens, std::nullopt);
  EXPECT_EQ(result->usage.output_tokens, std::nullopt);
  EXPECT_EQ(result->usage.reasoning_tokens, 2u);
  EXPECT_EQ(result->usage.cached_tokens, 0u);
  EXPECT_EQ(result->request_id, "req-1");
  EXPECT_EQ(result->generation_id, "gen-1");
  EXPECT_EQ(result->usage.cost, std::nullopt);
  // Parsing does not fill in the size of the response; it stays zero.
  EXPECT_EQ(result->response_bytes, 0u);

  // A negative count is treated as not reported instead of wrapping round to a huge unsigned
  // number, and an id that is a number gives no generation id.
  const auto chat = openai_adapter().parse_response(
      json::parse(R"({"id":5,"choices":[{"message":{"content":"t"}}],"usage":{"prompt_tokens":4,"completion_tokens":-1,
          "prompt_tokens_details":{"cached_tokens":1},"completion_tokens_details":{"reasoning_tokens":9}}})"),
      std::nullopt, nullptr);
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->usage.input_tokens, 4u);
  EXPECT_EQ(chat->usage.output_tokens, std::nullopt);
  EXPECT_EQ(chat->usage.cached_tokens, 1u);
  EXPECT_EQ(chat->usage.reasoning_tokens, 9u);
  EXPECT_EQ(chat->generation_id, std::nullopt);
}

TEST(OpenAiAdapter, ReadsModelEntries) {
  struct Case {
    const char* entry;
    std::optional<std::string> name;  // none: skipped
    std::optional<std::uint64_t> created;
  };
  // "display_name" comes before "name" and hides it even when null, in which case the id is used.
  // A creation time that is negative or a string is dropped without losing the model, but a
  // missing or non-string id loses the whole entry.
  const Case cases[] = {
      {R"({"id":"m","created":-1})", "m", std::nullopt},
      {R"({"id":"m","created":1700000000,"name":"M"})", "M", 1700000000u},
      {R"({"id":"m","display_name":null,"name":"x"})", "m", std::nullopt},
      {R"({"id":"m","display_name":"D","name":"x"})", "D", std::nullopt},
      {R"({"id":"m","created":"2024"})", "m", std::nullopt},
      {R"({"name":"x"})", std::nullopt, std::nullopt},
      {R"({"id":7})", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const auto model = normalise_openai_compatible_model(json::parse(c.entry));
    // Has to be an ASSERT: the lines below read c.name, which is only set when a model is
    // expected.
    ASSERT_EQ(model.has_value(), c.name.has_value());
    if (!model) continue;
    EXPECT_EQ(model->name, *c.name);
    EXPECT_EQ(model->created, c.created);
    // Comparing the whole struct also shows that the fields not named here keep their defaults.
    AiModelInfo expected{.id = "m", .name = *c.name, .created = c.created};
    EXPECT_EQ(*model, expected);
  }
}

}  // namespace
}  // namespace pelmor::ai
