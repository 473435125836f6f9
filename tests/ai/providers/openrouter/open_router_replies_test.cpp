/*
 * Tests two readers of OpenRouter replies: the list of zero-data-retention model ids and the key
 * returned by the OAuth exchange. Unusable entries in the id list are skipped, but a wrong outer
 * shape, or a key unfit for a header, fails with invalid_response.
 */
#include "ai/providers/openrouter/open_router_replies.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace pelmor::ai::openrouter {
namespace {

using nlohmann::json;

TEST(ZdrModelIds, AreTheModelIdsOfTheDataArray) {
  const auto ids = parse_zdr_model_ids(json::parse(
      R"({"data":[{"model_id":"a/b"},{"model_id":""},{"model_id":7},{"name":"x"},"a/c",{"model_id":"a/b"}]})"));
  ASSERT_TRUE(ids);
  // The set merges the repeated "a/b"; the empty id is kept because it is a string.
  EXPECT_EQ(*ids, (std::set<std::string>{"", "a/b"}));
  for (const char* text : {R"({"data":{}})", R"({"data":null})", R"({})", R"([{"model_id":"a"}])"}) {
    const auto refused = parse_zdr_model_ids(json::parse(text));
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error(), ai_error(error_code::invalid_response)) << text;
  }
}

TEST(OpenRouterOauthExchange, ReturnsTheKeyExactlyAsSent) {
  EXPECT_EQ(parse_openrouter_oauth_exchange(R"({"key":"sk-or-v1-abc","user_id":"u"})"), "sk-or-v1-abc");
  EXPECT_EQ(parse_openrouter_oauth_exchange(R"({"key":"sk-or-v1-abc "})"), "sk-or-v1-abc ");
  // 1024 characters is the longest key accepted; the next test refuses 1025.
  const std::string longest(1024, 'k');
  EXPECT_EQ(parse_openrouter_oauth_exchange(R"({"key":")" + longest + R"("})"), longest);
  EXPECT_EQ(parse_openrouter_oauth_exchange(R"({"key":"caf\u00e9"})"), "caf\xC3\xA9");
}

TEST(OpenRouterOauthExchange, RefusesAKeyThatCouldNotGoIntoAHeaderWithoutNamingIt) {
  const std::string too_long(1025, 'k');
  // U+3000 alone counts as blank. Control characters are refused in the ASCII range, at U+007F and
  // from U+0080 to U+009F, for which the ends of the list give samples.
  const std::string bodies[] = {
      "not json",
      R"({"key":null})",
      R"({"token":"sk-secret"})",
      R"(["sk-secret"])",
      R"({"key":""})",
      R"({"key":"   "})",
      R"({"key":"\u3000"})",
      R"({"key":")" + too_long + R"("})",
      R"({"key":"sk-secret\n"})",
      R"({"key":"sk\tsecret"})",
      R"({"key":"sk-secret\u007f"})",
      R"({"key":"sk-secret\u0085"})",
      R"({"key":"sk-secret\u009f"})",
  };
  for (const auto& body : bodies) {
    const auto key = parse_openrouter_oauth_exchange(body);
    ASSERT_FALSE(key) << body;
    EXPECT_EQ(key.error(), ai_error(error_code::invalid_response)) << body;
  }
  // U+00A0 is no control character.
  EXPECT_TRUE(parse_openrouter_oauth_exchange(R"({"key":"sk\u00a0x"})"));
}

}  // namespace
}  // namespace pelmor::ai::openrouter
