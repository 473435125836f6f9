/*
 * Pins the defaults of the OpenRouter settings, the kind each value must have, and the round trip
 * through TOML and JSON. The defaults are compared with literal JSON first, and the rows that
 * follow reuse that string as their expected outcome. `expect_rows` runs each row in all three
 * input forms, except where a `null` rules out TOML.
 */
#include "settings/ai/open_router_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "ai_record_outcomes.h"

namespace pelmor::ai {
namespace {

using testing::as_read;
using testing::expect_rows;
using testing::json_kinds;

TEST(OpenRouterSettings, AbsentValuesTakeTheDefaultsWithBothSwitchesOn) {
  const std::string defaults = as_read(OpenRouterSettings{});
  EXPECT_EQ(defaults,
            R"(= {"privacy":"NoDataCollection","allowFallbacks":true,"requireParameters":true,)"
            R"("routingStrategy":"Default","maxPromptPrice":"","maxCompletionPrice":"","preferredProviders":[],)"
            R"("allowedProviders":[],"ignoredProviders":[],"preferredMaxLatency":"","preferredMinThroughput":"",)"
            R"("diagnostics":false})");
  // Expected from the short positional form: the first two fields are given and the other ten keep
  // their defaults.
  OpenRouterSettings pair;
  pair.privacy = OpenRouterPrivacy::strict_zdr;
  pair.allow_fallbacks = false;
  OpenRouterSettings price;
  price.max_prompt_price = "0.50";
  // `Diagnostics` differs from the real key in case, so it is ignored and `diagnostics` stays
  // false.
  expect_rows<OpenRouterSettings>({
      {"{}", defaults},
      {"[]", defaults},
      {R"({"diagnostics":false,"Diagnostics":true,"sort":{"by":"price"}})", defaults},
      {R"(["StrictZdr",false])", as_read(pair)},
      {R"({"maxPromptPrice":"0.50"})", as_read(price)},
  });
}

TEST(OpenRouterSettings, EveryValueMustHaveItsFieldsKind) {
  // Prices are texts, so the number `0.5` is refused and not converted. A provider list given as
  // one string is refused too, with no splitting at commas.
  expect_rows<OpenRouterSettings>({
      {"5", "invalid type: integer `5`, expected struct OpenRouterSettings"},
      {R"({"maxPromptPrice":0.5})", "invalid type: floating point `0.5`, expected a string"},
      {R"({"allowFallbacks":null})", "invalid type: null, expected a boolean", json_kinds},
      {R"({"preferredProviders":"a, b"})", R"(invalid type: string "a, b", expected a sequence)"},
      {R"({"ignoredProviders":["a",1]})", "invalid type: integer `1`, expected a string"},
      {R"({"routingStrategy":"price"})",
       "unknown variant `price`, expected one of `Default`, `Price`, `Latency`, `Throughput`"},
  });
  // All twelve fields are filled, so one more makes `invalid length 13` in JSON.
  testing::expect_surplus_element_refused_by_json_only<OpenRouterSettings>(
      R"(["AccountDefault",true,false,"Latency","1","2",["a"],["b"],["c"],"3","4",true])");
}

// Both writers give back what they were given, lists and texts as they stand.
TEST(OpenRouterSettings, WrittenTomlAndJsonReadBackEqual) {
  // Picks texts that a tidying writer or reader would spoil: a comma inside one provider name,
  // outer spaces, and an empty list element. The fields not named here take their defaults into
  // the round trip.
  const OpenRouterSettings settings{.privacy = OpenRouterPrivacy::account_default,
                                    .allow_fallbacks = false,
                                    .require_parameters = false,
                                    .routing_strategy = OpenRouterRoutingStrategy::throughput,
                                    .max_prompt_price = " 1e-6 ",
                                    .preferred_providers = {"a, b", " spaced ", ""},
                                    .allowed_providers = {"one"},
                                    .preferred_min_throughput = "fast",
                                    .diagnostics = true};
  const auto toml = support::write_toml_document(settings);
  ASSERT_TRUE(toml);
  EXPECT_EQ(support::read_toml_document<OpenRouterSettings>(*toml), settings) << *toml;
  // Compares the text written after a read, while the next line compares the decoded record
  // itself.
  EXPECT_EQ(testing::json_text_outcome<OpenRouterSettings>(support::write_json(settings)), as_read(settings));
  EXPECT_EQ(support::read_json<OpenRouterSettings>(nlohmann::json::parse(support::write_json(settings))), settings);
}

}  // namespace
}  // namespace pelmor::ai
