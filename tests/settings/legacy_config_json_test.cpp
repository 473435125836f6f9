/*
 * Checks the reader of the old JSON configuration, which takes either an object or an array of
 * fields in order. Values follow the rules of the TOML file, including limits, old names and
 * ignored unknown keys. Any error fails the whole read, with no partly filled settings. The
 * remaining tests cover what the JSON text itself adds: repeated keys, nesting depth and the
 * length of the array form.
 */
#include "settings/legacy_config_json.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace pelmor::settings {
namespace {

// A depth of 2 gives "[[]]".
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The array form with `count` elements: the defaults of the stored fields, then legacy values.
std::string array_form(std::size_t count) {
  // Relies on the defaults having 30 fields, as the legacy values are indexed from there. There
  // are 12 of them, so `count` may be at most 42: element 41 is "q", and element 42 is the "1"
  // that is one too many.
  const auto defaults = nlohmann::ordered_json::parse(support::write_json(Settings{}));
  const std::vector<std::string> legacy = {
      R"("Claude")", R"("https://e")", R"("m")", R"("High")", R"({"status":"unknown"})", "4", "5000", "0",
      "100000",      R"("p")",         R"("q")", "1"};
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ",";
    text += i < defaults.size() ? std::next(defaults.begin(), static_cast<long>(i))->dump() : legacy[i - 30];
  }
  return text + "]";
}

TEST(LegacyConfigJson, AnObjectReadsByTheSameRulesAsTheConfigurationFile) {
  EXPECT_EQ(settings_read_legacy_json("{}"), Settings{});
  EXPECT_EQ(settings_read_legacy_json(" \t\r\n{ }\n\n"), Settings{});
  // Names match by exact case, so these two are unknown keys and are ignored, as is the null
  // nested under "x".
  EXPECT_EQ(settings_read_legacy_json(R"({"ThemeMode":"Dark","tryPlatformfirst":false,"x":[{"y":null}]})"), Settings{});

  const auto read = settings_read_legacy_json(
      R"({"themeMode":"\u0044ark","errorToastClearDelayMs":500,"linuxTerminalEmulator":" GnomeTerminal ",)"
      R"("uiTextScale":"1.1","tryGithubFirst":false,"aiModel":"old","extensions":{"ai":{"enabled":true}}})");
  ASSERT_TRUE(read) << read.error();
  Settings expected;
  expected.theme_mode = ThemeMode::dark;
  expected.error_toast_clear_delay_ms = 1000;
  expected.linux_terminal_emulator = "gnome-terminal";
  expected.ui_text_scale = 1.1;
  expected.try_platform_first = false;
  expected.ai_model = "old";
  expected.extensions.ai.enabled = true;
  EXPECT_EQ(*read, expected);
  EXPECT_EQ(settings_read_legacy_json(R"({"uiTextScale":null})")->ui_text_scale, 1.0);
}

TEST(LegacyConfigJson, AnythingWrongFailsTheWholeFile) {
  // The first group is well-formed JSON with a wrong value, apart from the two empty texts; the
  // second is broken syntax, a number too large for a double, or a top level that is neither
  // object nor array.
  const std::vector<std::string> failing = {
      "",
      "   ",
      R"({"leftPaneWidth":"300"})",
      R"({"showResultLog":null})",
      R"({"aiModel":null})",
      R"({"aiCommitContextLimitKib":-1})",
      R"({"tryGithubFirst":false,"tryPlatformFirst":true})",
      R"({"themeMode":"dark"})",
      R"({"extensions":null})",
      R"({"extensions":{"ai":{"enabled":1}}})",
      // The text itself.
      R"({"themeMode":"Dark"}{})",
      R"({"themeMode":"Dark"} x)",
      R"({"themeMode":"Dark",})",
      R"({"themeMode":"Dark")",
      R"({"leftPaneWidth":1e400})",
      "\"Dark\"",
      "5",
      "null",
  };
  for (const auto& text : failing) EXPECT_FALSE(settings_read_legacy_json(text)) << text;
  EXPECT_EQ(settings_read_legacy_json(R"("x")").error(), R"(invalid type: string "x", expected struct Settings)");
}

// Repeats are found under unknown keys too, and inside arrays. The last case names one field by
// its old and its new name, which counts as a repeat although the keys differ.
TEST(LegacyConfigJson, AKeyGivenTwiceFailsAtAnyDepthEvenWithEqualValues) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"themeMode":"Dark","themeMode":"Dark"})", "duplicate field `themeMode`"},
      {R"({"unknown":1,"unknown":1})", "duplicate field `unknown`"},
      {R"({"extensions":{"ai":{"enabled":true,"enabled":true}}})", "duplicate field `enabled`"},
      {R"({"extensions":{"ai":{"profiles":[{"model":"a","model":"a"}]}}})", "duplicate field `model`"},
      {R"({"x":[{"a":1},{"a":1,"a":2}]})", "duplicate field `a`"},
      {R"({"tryGithubFirst":true,"tryPlatformFirst":true})", "duplicate field `tryPlatformFirst`"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(settings_read_legacy_json(text).error(), expected) << text;
  // The same key in two sibling objects is no repeat; each object is judged by itself.
  EXPECT_TRUE(settings_read_legacy_json(R"({"x":{"a":1},"y":{"a":1}})"));
  // The AI block's maps keep the later entry, as a map does.
  const auto maps =
      settings_read_legacy_json(R"({"extensions":{"ai":{"structuredOutputModes":{"k":"jsonSchema","k":"promptOnly"},)"
                                R"("repositoryPolicies":{"/r":{},"/r":{"defaultLanguage":"de"}},)"
                                R"("profiles":[{"extraHeaders":{"X-A":"1","X-A":"2"}}]}}})");
  ASSERT_TRUE(maps) << maps.error();
  const auto& ai = maps->extensions.ai;
  EXPECT_EQ(ai.structured_output_modes, (std::map<std::string, std::string>{{"k", "promptOnly"}}));
  EXPECT_EQ(ai.repository_policies.at("/r").default_language, "de");
  EXPECT_EQ(ai.profiles.at(0).extra_headers, (std::map<std::string, std::string>{{"X-A", "2"}}));
}

TEST(LegacyConfigJson, NestingStopsAt128Levels) {
  // The object is the first level.
  EXPECT_TRUE(settings_read_legacy_json(R"({"deep":)" + nested_arrays(127) + "}"));
  EXPECT_EQ(settings_read_legacy_json(R"({"deep":)" + nested_arrays(128) + "}").error(),
            "nesting deeper than 128 levels");
  // Deep enough to exhaust the call stack if the limit were checked only after the nesting had
  // been followed.
  EXPECT_FALSE(settings_read_legacy_json(nested_arrays(100000)));
}

TEST(LegacyConfigJson, TheArrayFormTakesUpTo41FieldsInDeclarationOrder) {
  EXPECT_EQ(settings_read_legacy_json("[]"), Settings{});
  // Fields missing from the end keep their defaults. The values obey the same rules as in an
  // object, so the theme may be a one-entry map and the scale a string.
  const auto some = settings_read_legacy_json(R"(["GitCliOnly",true,{"Dark":null},"1.2"])");
  ASSERT_TRUE(some) << some.error();
  EXPECT_EQ(some->backend_mode, BackendMode::git_cli_only);
  EXPECT_TRUE(some->show_result_log);
  EXPECT_EQ(some->theme_mode, ThemeMode::dark);
  EXPECT_EQ(some->ui_text_scale, 1.2);

  // The 30 stored fields and 11 legacy ones make 41, so the last prompt, "q", is the final element
  // allowed.
  const auto all = settings_read_legacy_json(array_form(41));
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(all->ai_provider, ai::AiProvider::claude);
  EXPECT_EQ(all->ai_conflict_resolution_prompt, "q");
  EXPECT_EQ(settings_read_legacy_json(array_form(42)).error(), "invalid length 42, expected fewer elements in array");
  EXPECT_EQ(settings_read_legacy_json(R"([null])").error(), "invalid type: null, expected string or map");
}

}  // namespace
}  // namespace pelmor::settings
