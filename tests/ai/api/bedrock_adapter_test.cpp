/*
 * Checks both directions of the Bedrock adapter without any network: the Converse request body
 * built from a configuration and prompts, and the result read from a reply. Bodies are compared as
 * dumped text, so an added, missing or renamed field fails the test. Replies are given as parsed
 * JSON, ranging from a complete one through malformed fields, which become absent, to replies
 * without usable text, which are errors. The last test covers the behaviour that the adapter
 * shares through its base interface.
 */
#include "ai/api/bedrock_adapter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace pelmor::ai {
namespace {

using nlohmann::json;

// nlohmann::json keeps object keys sorted, so "properties" comes before "type" in the dumped text
// expected below, although it is written the other way round here.
const AiResponseSchema schema{.name = "pelmor_conflict_resolution",
                              .schema = json::parse(R"({"type":"object","properties":{"a":{"type":"string"}}})")};

// Fixes the user prompt at "U" and the limit at 512 tokens, so the arguments are all that varies.
// A failed build is reported and returns an empty string, which matches none of the expected
// bodies.
std::string body(const std::optional<std::string>& effort, const std::optional<AiResponseSchema>& with_schema,
                 std::optional<AiStructuredOutputMode> mode, const char* system = "S") {
  EffectiveAiConfiguration config;
  config.provider = AiProvider::bedrock;
  config.model = "anthropic.claude";
  config.max_tokens_field = "max_tokens";
  const auto built = bedrock_adapter().request_body(config, system, "U", 512, effort, with_schema, mode, nullptr);
  EXPECT_TRUE(built);
  return built ? built->dump() : "";
}

TEST(BedrockAdapter, WritesTheConverseBody) {
  const std::string plain =
      R"({"inferenceConfig":{"maxTokens":512},"messages":[{"content":[{"text":"U"}],"role":"user"}],"system":[{"text":"S"}]})";
  EXPECT_EQ(body(std::nullopt, std::nullopt, std::nullopt), plain);
  // No effort is ever sent, and the configured field name is not used.
  EXPECT_EQ(body("high", std::nullopt, std::nullopt), plain);
  // An empty system prompt keeps its block, with empty text, instead of dropping the field.
  EXPECT_EQ(
      body(std::nullopt, std::nullopt, std::nullopt, ""),
      R"({"inferenceConfig":{"maxTokens":512},"messages":[{"content":[{"text":"U"}],"role":"user"}],"system":[{"text":""}]})");
  // The schema is sent only when a schema and the json_schema mode come together; either one alone
  // leaves the plain body.
  EXPECT_EQ(body(std::nullopt, schema, AiStructuredOutputMode::json_object), plain);
  EXPECT_EQ(body(std::nullopt, schema, AiStructuredOutputMode::prompt_only), plain);
  EXPECT_EQ(body(std::nullopt, std::nullopt, AiStructuredOutputMode::json_schema), plain);
}

TEST(BedrockAdapter, SendsTheSchemaAsCompactJsonText) {
  const json built = json::parse(body("low", schema, AiStructuredOutputMode::json_schema));
  // The schema travels as a string inside the JSON, not as a nested object, so its own quotes
  // appear escaped once the body is dumped.
  EXPECT_EQ(
      built["outputConfig"].dump(),
      R"({"textFormat":{"structure":{"jsonSchema":{"name":"pelmor_conflict_resolution",)"
      R"("schema":"{\"properties\":{\"a\":{\"type\":\"string\"}},\"type\":\"object\"}"}},"type":"json_schema"}})");
  EXPECT_EQ(built["inferenceConfig"].dump(), R"({"maxTokens":512})");
}

TEST(BedrockAdapter, ReadsTheConverseReply) {
  // Text blocks are joined in order with nothing between them and other blocks are skipped: "Hel",
  // a toolUse block and "lo" give "Hello".
  const auto result = bedrock_adapter().parse_response(
      json::parse(R"({"output":{"message":{"role":"assistant","content":[{"text":"Hel"},{"toolUse":{}},{"text":"lo"}]}},
          "stopReason":"max_tokens","usage":{"inputTokens":10,"outputTokens":5,"cacheReadInputTokens":3,"totalTokens":15},
          "trace":{"promptRouter":{"invokedModelId":"arn:aws:bedrock:us-east-1::foundation-model/x"}}})"),
      "req-1", nullptr);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->text, "Hello");
  EXPECT_EQ(result->finish_reason, "max_tokens");
  EXPECT_TRUE(result->truncated);
  EXPECT_EQ(result->usage.input_tokens, 10u);
  EXPECT_EQ(result->usage.output_tokens, 5u);
  EXPECT_EQ(result->usage.cached_tokens, 3u);
  // Values that the reply does not carry stay absent, which keeps them apart from a reported zero.
  EXPECT_EQ(result->usage.reasoning_tokens, std::nullopt);
  EXPECT_EQ(result->usage.cost, std::nullopt);
  EXPECT_EQ(result->request_id, "req-1");
  // Taken from the prompt router's trace, which names the model that was in fact invoked.
  EXPECT_EQ(result->routed_model, "arn:aws:bedrock:us-east-1::foundation-model/x");
  EXPECT_EQ(result->routed_provider, std::nullopt);
  EXPECT_EQ(result->generation_id, std::nullopt);
  // The adapter is handed parsed JSON and has no raw size to report, so the field keeps its zero.
  EXPECT_EQ(result->response_bytes, 0u);
}

TEST(BedrockAdapter, OnlyMaxTokensTruncatesAndAMalformedCountIsAbsent) {
  // A count must be a whole number of zero or more: 1.5 and -2 become absent, while 0 is kept as a
  // real count. A stop reason that is not a string is absent too. "MAX_TOKENS" is passed on as
  // written but does not count as truncation, since the comparison respects letter case. A usage
  // of the wrong type does not fail the reply.
  const struct {
    const char* tail;
    std::optional<std::string> finish;
    bool truncated;
    std::optional<std::uint64_t> input;
  } cases[] = {
      {R"("stopReason":"end_turn","usage":{"inputTokens":1.5})", "end_turn", false, std::nullopt},
      {R"("stopReason":7,"usage":{"inputTokens":-2})", std::nullopt, false, std::nullopt},
      {R"("usage":{"inputTokens":0})", std::nullopt, false, 0},
      {R"("stopReason":"MAX_TOKENS","usage":"x")", "MAX_TOKENS", false, std::nullopt},
  };
  for (const auto& c : cases) {
    // The tail is spliced in after a valid text block, so the reply itself parses and just the
    // fields under test differ.
    const std::string reply = std::string(R"({"output":{"message":{"content":[{"text":"a"}]}},)") + c.tail + "}";
    const auto result = bedrock_adapter().parse_response(json::parse(reply), std::nullopt, nullptr);
    ASSERT_TRUE(result) << reply;
    EXPECT_EQ(result->finish_reason, c.finish) << reply;
    EXPECT_EQ(result->truncated, c.truncated) << reply;
    EXPECT_EQ(result->usage.input_tokens, c.input) << reply;
    EXPECT_EQ(result->request_id, std::nullopt);
  }
}

TEST(BedrockAdapter, AReplyWithoutTextIsInvalid) {
  // In turn: no blocks, blocks whose text adds up to nothing, no content, content that is an
  // object instead of an array, no output, and a reply that is not an object. The wrong types must
  // give the same error as missing text and must not throw.
  for (const char* reply :
       {R"({"output":{"message":{"content":[]}}})",
        R"({"output":{"message":{"content":[{"toolUse":{}},{"text":""}]}}})", R"({"output":{"message":{}}})",
        R"({"output":{"message":{"content":{"text":"a"}}}})", R"({"stopReason":"end_turn"})", "[]"}) {
    const auto result = bedrock_adapter().parse_response(json::parse(reply), "r", nullptr);
    ASSERT_FALSE(result) << reply;
    EXPECT_EQ(result.error(), ai_error(error_code::invalid_response)) << reply;
  }
}

TEST(BedrockAdapter, KeepsTheInterfaceDefaults) {
  // Called through the base type, as code that handles several protocols would do.
  const ProtocolAdapter& adapter = bedrock_adapter();
  EXPECT_FALSE(adapter.supports_json_object());
  // No protocol headers are needed here, so the request must come back with its URL and its one
  // header as they were.
  const auto request = adapter.add_protocol_headers({.url = "u", .headers = {{"a", "b"}}});
  ASSERT_EQ(request.headers.size(), 1u);
  EXPECT_EQ(request.url, "u");
}

}  // namespace
}  // namespace pelmor::ai
