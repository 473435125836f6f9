/*
 * Checks how AI settings are read from JSON text: which repeated keys are let through, and how the
 * two sorts of error are worded. Each case hands a literal to `read_ai_json_text`, for the whole
 * block, the settings record or one profile, and looks at the decoded value or the error. The
 * table of refused inputs goes through `json_text_outcome`, which turns a failure into its bare
 * message so that it can be compared as a string.
 */
#include "settings/ai/ai_json_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ai_record_outcomes.h"

namespace pelmor::ai {
namespace {

using Map = std::map<std::string, std::string>;

// In the three maps the later of two equal keys wins; anywhere else a key given twice fails, also
// inside a map's values.
TEST(AiJsonText, OnlyTheBlocksMapsKeepTheLaterOfTwoEqualKeys) {
  const auto block = read_ai_json_text<ExtensionSettings>(
      R"({"ai":{"structuredOutputModes":{"k":"jsonSchema","j":"jsonObject","k":"promptOnly"},)"
      R"("repositoryPolicies":{"/r":{"defaultLanguage":"en"},"/r":{"defaultLanguage":"de"}},)"
      R"("profiles":[{"id":"a"},{"extraHeaders":{"X-A":"1","X-A":"2"}}]}})");
  ASSERT_TRUE(block) << block.error();
  EXPECT_EQ(block->ai.structured_output_modes, (Map{{"j", "jsonObject"}, {"k", "promptOnly"}}));
  ASSERT_EQ(block->ai.repository_policies.size(), 1u);
  EXPECT_EQ(block->ai.repository_policies.at("/r").default_language, "de");
  EXPECT_EQ(block->ai.profiles.at(1).extra_headers, (Map{{"X-A", "2"}}));

  // The same maps, reached from the record read.
  const auto settings = read_ai_json_text<AiExtensionSettings>(R"({"structuredOutputModes":{"k":"a","k":"b"}})");
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->structured_output_modes, (Map{{"k", "b"}}));
  const auto profile = read_ai_json_text<AiProfile>(R"({"extraHeaders":{"h":"1","h":"2"}})");
  ASSERT_TRUE(profile) << profile.error();
  EXPECT_EQ(profile->extra_headers, (Map{{"h", "2"}}));

  // Equal keys fail even when their values agree, as with `enabled` given `true` twice. The row
  // with `extraHeaders` directly under `ai` shows that the place counts and not the name: it is
  // one of the maps inside a profile, but here the repeated `h` is refused.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {R"({"ai":{"enabled":true,"enabled":true}})", "duplicate field `enabled`"},
      {R"({"ai":{},"ai":{}})", "duplicate field `ai`"},
      {R"({"ai":{"profiles":[{"model":"m","model":"m"}]}})", "duplicate field `model`"},
      {R"({"ai":{"repositoryPolicies":{"/r":{"exclusions":[],"exclusions":[]}}}})", "duplicate field `exclusions`"},
      {R"({"ai":{"profiles":[{"openRouter":{"diagnostics":true,"diagnostics":true}}]}})",
       "duplicate field `diagnostics`"},
      {R"({"ai":{"usageHistory":[{"status":"a","status":"b"}]}})", "duplicate field `status`"},
      {R"({"ai":{"extraHeaders":{"h":"1","h":"2"}}})", "duplicate field `h`"},
  };
  for (const auto& [text, expected] : refused) {
    EXPECT_EQ(testing::json_text_outcome<ExtensionSettings>(text), expected) << text;
  }
  EXPECT_EQ(testing::json_text_outcome<AiProfile>(R"({"openRouter":{"privacy":"StrictZdr","privacy":"StrictZdr"}})"),
            "duplicate field `privacy`");
}

// Syntax errors say where; errors of a value are the value reader's words alone.
TEST(AiJsonText, SyntaxErrorsKeepTheirPlace) {
  // On the second line `tru` fills columns 11 to 13, so the parser stops at the space in column
  // 14, where the `e` was due.
  const auto broken = read_ai_json_text<AiProfile>("{\"id\": \"a\",\n  \"name\": tru }");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("at line 2, column 14"), std::string::npos) << broken.error();
  EXPECT_FALSE(read_ai_json_text<AiProfile>(R"({"name":"a"} {})"));
  EXPECT_FALSE(read_ai_json_text<AiProfile>(R"({"name":"a",})"));
  // Compared whole, so a place added to this message would fail the test.
  EXPECT_EQ(read_ai_json_text<AiProfile>(R"({"name":1})").error(), "invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace pelmor::ai
