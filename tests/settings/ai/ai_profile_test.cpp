/*
 * Pins the written form of an AI profile and the rules for reading one back. Most cases are rows
 * of JSON with the expected outcome, which `expect_rows` runs as JSON text, as a parsed JSON value
 * and as TOML unless the row names fewer forms. A success is expected as the text `as_read` gives
 * for a profile built in C++, so those rows lean on the writer; the first test therefore compares
 * the writer with a literal. The last test takes a profile through TOML and back.
 */
#include "settings/ai/ai_profile.h"

#include <gtest/gtest.h>

#include <string>

#include "ai_record_outcomes.h"

namespace pelmor::ai {
namespace {

using testing::as_read;
using testing::expect_rows;
using testing::json_kinds;
using testing::json_text;
using testing::Row;

// Spelled out instead of produced by the writer, so that a changed default or member order shows
// up as a failure in the test below.
const std::string default_open_router =
    R"({"privacy":"NoDataCollection","allowFallbacks":true,"requireParameters":true,"routingStrategy":"Default",)"
    R"("maxPromptPrice":"","maxCompletionPrice":"","preferredProviders":[],"allowedProviders":[],)"
    R"("ignoredProviders":[],"preferredMaxLatency":"","preferredMinThroughput":"","diagnostics":false})";

// An absent account is written as `null` in JSON, so the member count stays the same whether or
// not an account is linked.
TEST(AiProfile, TheDefaultProfileIsWrittenWithAllTwentyMembersInOrder) {
  EXPECT_EQ(support::write_json(AiProfile{}),
            R"({"id":"default","chatGptAccountId":null,"chatGptDisconnected":false,"name":"",)"
            R"("provider":"OpenRouter","endpoint":"","model":"","commitMessageModel":"","apiStyle":"ChatCompletions",)"
            R"("requestPath":"","modelsPath":"","authMode":"Bearer","authHeader":"","maxTokensField":"",)"
            R"("extraHeaders":{},"azureDeployment":"","azureApiVersion":"","reasoningPreference":"Automatic",)"
            R"("effortCapability":{"status":"unknown"},"openRouter":)" +
                default_open_router + "}");
}

// Every form of an absent value takes the default profile's, and a stray key changes nothing.
TEST(AiProfile, AbsentKeysAndStrayKeysLeaveTheDefaults) {
  const std::string defaults = as_read(AiProfile{});
  AiProfile first_only;
  first_only.id = "p";
  AiProfile empty_account;
  // An empty text is a value that is present, so it must not read the same as an absent account.
  empty_account.chat_gpt_account_id = "";
  AiProfile fallbacks_off;
  fallbacks_off.open_router.allow_fallbacks = false;
  // `[]` is the positional form with no values given, and `["p"]` sets the first field alone.
  // `Model` and `Id` count as stray keys because names match by exact case. The row with `null` is
  // limited to the JSON forms, as TOML has no null.
  expect_rows<AiProfile>({
      {"{}", defaults},
      {"[]", defaults},
      {R"({"provider":"OpenRouter"})", defaults},
      {R"(["p"])", as_read(first_only)},
      {R"({"apiKey":"k","Model":"m","Id":"x","extra":{"a":[1,{"b":true}]}})", defaults},
      {R"({"chatGptAccountId":null})", defaults, json_kinds},
      {R"({"chatGptAccountId":""})", as_read(empty_account)},
      {R"({"openRouter":{"allowFallbacks":false}})", as_read(fallbacks_off)},
  });
}

TEST(AiProfile, AValueOfTheWrongKindFailsTheProfile) {
  // The repeated `model` runs as JSON text alone: a parsed JSON value has already merged equal
  // keys before the reader sees it. Variant names match by case too, so `strict` is not taken for
  // `StrictZdr`.
  expect_rows<AiProfile>({
      {R"("x")", R"(invalid type: string "x", expected struct AiProfile)"},
      {"null", "invalid type: null, expected struct AiProfile", json_kinds},
      {R"({"name":1})", "invalid type: integer `1`, expected a string"},
      {R"({"name":null})", "invalid type: null, expected a string", json_kinds},
      {R"({"chatGptDisconnected":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
      {R"({"extraHeaders":{"X-A":1}})", "invalid type: integer `1`, expected a string"},
      {R"({"extraHeaders":["X-A"]})", "invalid type: sequence, expected a map"},
      {R"({"apiStyle":"Chat"})", "unknown variant `Chat`, expected `ChatCompletions` or `Responses`"},
      {R"({"openRouter":{"privacy":"strict"}})",
       "unknown variant `strict`, expected one of `NoDataCollection`, `StrictZdr`, `AccountDefault`"},
      {R"({"effortCapability":"unknown"})",
       R"(invalid type: string "unknown", expected adjacently tagged enum AiEffortCapability)"},
      {R"({"model":"a","model":"a"})", "duplicate field `model`", json_text},
  });
}

// Twenty values in order, and a twenty-first: JSON refuses it, TOML passes it over.
TEST(AiProfile, ThePositionalFormHoldsTheTwentyFieldsInOrder) {
  // The outer bracket is left open and added at each use. The last value is itself positional and
  // shorter than its record, so the other OpenRouter fields keep their defaults.
  const std::string twenty =
      R"(["p","acct",true,"n","Claude","https://e","m","cm","Responses","/rp","/mp","Header","X-Key","max_out",)"
      R"({"X-B":"2","X-A":"1"},"dep","2024-01-01","High",{"status":"accepted"},["StrictZdr"])";
  // Each of the twenty values differs from its default, so a value that lands in the wrong field
  // or is skipped changes the result.
  AiProfile expected{.id = "p",
                     .chat_gpt_account_id = "acct",
                     .chat_gpt_disconnected = true,
                     .name = "n",
                     .provider = AiProvider::claude,
                     .endpoint = "https://e",
                     .model = "m",
                     .commit_message_model = "cm",
                     .api_style = AiApiStyle::responses,
                     .request_path = "/rp",
                     .models_path = "/mp",
                     .auth_mode = AiAuthMode::header,
                     .auth_header = "X-Key",
                     .max_tokens_field = "max_out",
                     .extra_headers = {{"X-A", "1"}, {"X-B", "2"}},
                     .azure_deployment = "dep",
                     .azure_api_version = "2024-01-01",
                     .reasoning_preference = AiReasoningPreference::high,
                     .effort_capability = {.status = AiEffortStatus::accepted},
                     .open_router = {.privacy = OpenRouterPrivacy::strict_zdr}};
  expect_rows<AiProfile>({{twenty + "]", as_read(expected)}});
  // Expects `invalid length 21` from both JSON forms, and from TOML the same profile as without
  // the extra element.
  testing::expect_surplus_element_refused_by_json_only<AiProfile>(twenty + "]");
}

TEST(AiProfile, HeadersAreWrittenInByteOrderAndTextsStayAsStored) {
  AiProfile profile;
  // Given out of order on purpose: upper-case letters sort before lower-case ones in byte order,
  // so `X-Upper` comes before `x-lower`.
  profile.extra_headers = {{"x-lower", "1"}, {"X-Upper", "2"}, {"Accept", " spaced "}};
  profile.name = "  My profile ";
  const std::string json = support::write_json(profile);
  EXPECT_NE(json.find(R"("extraHeaders":{"Accept":" spaced ","X-Upper":"2","x-lower":"1"})"), std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("name":"  My profile ")"), std::string::npos) << json;

  // TOML holds the same, and leaves out only the absent account.
  const auto toml = support::write_toml_document(profile);
  ASSERT_TRUE(toml);
  EXPECT_EQ(toml->find("chatGptAccountId"), std::string::npos) << *toml;
  EXPECT_EQ(support::read_toml_document<AiProfile>(*toml), profile) << *toml;
  // Set but empty, the account must now appear in the TOML, or reading it back would turn it into
  // an absent one.
  profile.chat_gpt_account_id = "";
  const auto with_account = support::write_toml_document(profile);
  ASSERT_TRUE(with_account);
  EXPECT_NE(with_account->find("\nchatGptAccountId = \"\"\n"), std::string::npos) << *with_account;
  EXPECT_EQ(support::read_toml_document<AiProfile>(*with_account), profile) << *with_account;
}

}  // namespace
}  // namespace pelmor::ai
