/*
 * Checks the names by which the AI settings' enumerations are written and read. A template walks
 * the name table of an enumeration and sends each name through the writer and the readers, while
 * the other tests fix the texts of the failures for unknown names and wrong shapes. JSON and TOML
 * are treated apart where they differ: a one-entry object holds null in JSON, and an empty table
 * or array in TOML.
 */
#include "settings/ai/ai_enumerations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai_record_outcomes.h"

namespace pelmor::ai {
namespace {

using testing::expect_rows;
using testing::json_kinds;
using testing::json_value;
using testing::Row;
using testing::toml_outcome;

// Starts at "one of" so that it can follow "expected " in a row. The names stand in declaration
// order, and a new provider has to be added here as well as to the count in the round-trip test.
const std::string providers =
    "one of `Disabled`, `OpenAi`, `ChatGpt`, `Claude`, `Bedrock`, `Mistral`, `GoogleGemini`, `OpenRouter`, "
    "`AzureOpenAi`, `Ollama`, `LmStudio`, `OpenAiCompatible`";

// Every variant is written by its name, read back from it in each form, and read from the
// one-entry forms too.
template <typename Enum>
void expect_every_variant_round_trips(std::size_t count) {
  // The position in this table is cast to the enumeration below, so the names must stand in the
  // order of the enumerators, numbered from 0 without gaps. A name out of place would be written
  // for the wrong variant.
  const auto& names = support::description_of<Enum>.wire_names;
  // Stops before the loop if the table has grown or shrunk, so a variant cannot be added without
  // its count being updated in the caller.
  ASSERT_EQ(names.size(), count);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string name(names[i]);
    const Enum variant = static_cast<Enum>(i);
    EXPECT_EQ(support::write_json(variant), "\"" + name + "\"");
    const std::string read = "= \"" + name + "\"";
    // For OpenAi the rows are "OpenAi" in the forms checked by default, {"OpenAi":{}} and
    // {"OpenAi":[]} as TOML values, and {"OpenAi":null} in JSON alone, as TOML has no null.
    expect_rows<Enum>({{"\"" + name + "\"", read},
                       {R"({")" + name + R"(":{}})", read, testing::toml_value},
                       {R"({")" + name + R"(":[]})", read, testing::toml_value},
                       {R"({")" + name + R"(":null})", read, json_kinds}});
  }
}

TEST(AiEnumerations, EveryVariantOfTheSevenIsWrittenAndReadByItsName) {
  expect_every_variant_round_trips<AiProvider>(12);
  expect_every_variant_round_trips<AiApiStyle>(2);
  expect_every_variant_round_trips<AiAuthMode>(4);
  expect_every_variant_round_trips<AiReasoningPreference>(6);
  expect_every_variant_round_trips<AiCommitMessageMode>(3);
  expect_every_variant_round_trips<OpenRouterPrivacy>(3);
  expect_every_variant_round_trips<OpenRouterRoutingStrategy>(4);
}

// Names are matched byte for byte; the list in the text follows the declaration order.
TEST(AiEnumerations, AnyOtherNameIsAnUnknownVariantListingTheNames) {
  expect_rows<AiProvider>({
      {R"("openai")", "unknown variant `openai`, expected " + providers},
      {R"("OPENROUTER")", "unknown variant `OPENROUTER`, expected " + providers},
      {R"(" OpenRouter")", "unknown variant ` OpenRouter`, expected " + providers},
      {R"({"openai":null})", "unknown variant `openai`, expected " + providers, json_kinds},
  });
  // With just two names the text joins them with `or` and leaves out "one of".
  expect_rows<AiApiStyle>({{R"("Chat")", "unknown variant `Chat`, expected `ChatCompletions` or `Responses`"}});
  const std::string modes = "expected one of `Bearer`, `Header`, `AwsSigV4`, `None`";
  // The last row shows that `None` is an ordinary name here and is not taken for a missing value.
  expect_rows<AiAuthMode>({
      {R"("bearer")", "unknown variant `bearer`, " + modes},
      {R"(" Bearer")", "unknown variant ` Bearer`, " + modes},
      {R"("None")", R"(= "None")"},
  });
  expect_rows<OpenRouterPrivacy>(
      {{R"("strictZdr")",
        "unknown variant `strictZdr`, expected one of `NoDataCollection`, `StrictZdr`, `AccountDefault`"}});
  expect_rows<OpenRouterRoutingStrategy>(
      {{R"("default")", "unknown variant `default`, expected one of `Default`, `Price`, `Latency`, `Throughput`"}});
}

// The number of members is checked as well as their content: an empty map and a map of two fail
// with the same text, even when both names are known.
TEST(AiEnumerations, APassedValueIsAStringOrAMapOfOneNullMember) {
  expect_rows<AiProvider>({
      {R"({"OpenAi":1})", "invalid type: integer `1`, expected unit", json_kinds},
      {R"({"OpenAi":{}})", "invalid type: map, expected unit", json_kinds},
      {"{}", "invalid value: map, expected map with a single key", json_kinds},
      {R"({"OpenAi":null,"Claude":null})", "invalid value: map, expected map with a single key", json_kinds},
      {"2", "invalid type: integer `2`, expected string or map", json_kinds},
      {"null", "invalid type: null, expected string or map", json_value},
      {R"(["OpenAi"])", "invalid type: sequence, expected string or map", json_kinds},
  });
}

// The TOML reader has wording of its own. What stands under the name must be a table or an array,
// and then it must be empty: 1 fails as "found integer", [1] as not empty.
TEST(AiEnumerations, TomlTakesAStringOrATableOfOneEmptyEntry) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"'OpenAi'", R"(= "OpenAi")"},
      {"{ OpenAi = {} }", R"(= "OpenAi")"},
      {"{ OpenAi = [] }", R"(= "OpenAi")"},
      {"{ OpenAi = 1 }", "expected table, found integer"},
      {"{ OpenAi = 'x' }", "expected table, found string"},
      {"{ OpenAi = { a = 1 } }", "expected empty table"},
      {"{ OpenAi = [1] }", "expected empty table"},
      {"{}", "wanted exactly 1 element, found 0 elements"},
      {"{ OpenAi = {}, Claude = {} }", "wanted exactly 1 element, more than 1 element"},
      {"3", "wanted string or table"},
      {"true", "wanted string or table"},
      {"[]", "wanted string or table"},
  };
  for (const auto& [toml, expected] : cases) EXPECT_EQ(toml_outcome<AiProvider>(toml), expected) << toml;
  // Repeated for other enumerations because this text, unlike the unknown-variant one, does not
  // depend on which enumeration is read.
  EXPECT_EQ(toml_outcome<AiReasoningPreference>("3"), "wanted string or table");
  EXPECT_EQ(toml_outcome<OpenRouterRoutingStrategy>("true"), "wanted string or table");
  EXPECT_EQ(toml_outcome<OpenRouterPrivacy>("[]"), "wanted string or table");

  // A one-entry table is written back as the plain name.
  const auto profile = support::read_toml_document<AiProfile>("provider = { OpenAi = {} }\n");
  ASSERT_TRUE(profile) << profile.error();
  const auto text = support::write_toml_document(*profile);
  ASSERT_TRUE(text);
  // The line breaks on both sides tie the match to a whole line, so a longer key that ends in
  // `provider` cannot satisfy it.
  EXPECT_NE(text->find("\nprovider = \"OpenAi\"\n"), std::string::npos) << *text;
}

}  // namespace
}  // namespace pelmor::ai
