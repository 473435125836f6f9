/*
 * Checks the settings record itself: which keys its JSON reply carries, that copies are
 * independent, and how doubtful values are corrected on reading. The correction tests feed the
 * same value to the TOML reader and to the reader of the older JSON format, because both must
 * arrive at the same setting. Each input holds a single key, so the result depends on that key
 * alone.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "settings/legacy_config_json.h"
#include "settings/settings_toml.h"

namespace pelmor::settings {
namespace {

// The order counts: the reply's keys are compared with this list as a sequence. A new stored
// setting needs its key here at the place where it is written.
const std::vector<std::string> stored_keys = {
    "backendMode",
    "showResultLog",
    "themeMode",
    "uiTextScale",
    "wrapDiffLines",
    "rowStriping",
    "enableLocalCopy",
    "persistentErrorToasts",
    "errorToastClearDelayMs",
    "leftPaneWidth",
    "rightPaneWidth",
    "confirmRevert",
    "avatarProvider",
    "tryPlatformFirst",
    "defaultCloneDir",
    "commitDateMode",
    "commitPrimaryAction",
    "commitMessageRecommendedLength",
    "pushFollowTags",
    "autoFetchIntervalMinutes",
    "autoCheckForUpdatesOnLaunch",
    "autoInstallUpdates",
    "updateEndpoint",
    "linuxGraphicsMode",
    "linuxTerminalEmulator",
    "linuxTerminalCustomCommand",
    "repoOpenBehaviour",
    "gitExecutablePath",
    "gpgKeyserverVerificationEnabled",
    "extensions",
};

// Settings whose legacy fields all hold something, as after reading an old file.
Settings with_every_legacy_field() {
  // Everything set here has to stay out of the reply. A legacy field added to Settings belongs
  // here too, or the key test would not notice it being written.
  Settings settings;
  settings.ai_provider = ai::AiProvider::open_ai;
  settings.ai_endpoint = "https://api.example";
  settings.ai_model = "m";
  settings.ai_reasoning_preference = ai::AiReasoningPreference::high;
  settings.ai_effort_capability = ai::AiEffortCapability{.status = ai::AiEffortStatus::accepted};
  settings.ai_commit_context_limit_kib = 1;
  settings.ai_conflict_context_limit_kib = 2;
  settings.ai_commit_message_max_tokens = 3;
  settings.ai_conflict_resolution_max_tokens = 4;
  settings.ai_commit_message_prompt = "p";
  settings.ai_conflict_resolution_prompt = "q";
  return settings;
}

TEST(Settings, TheReplyHoldsTheThirtyStoredKeysInOrderAndNoLegacyOne) {
  for (const Settings& settings : {Settings{}, with_every_legacy_field()}) {
    const std::string reply = support::write_json(settings);
    // The ordered variant keeps the keys as they appear in the text; the plain json type would
    // sort them and hide a wrong order.
    const auto parsed = nlohmann::ordered_json::parse(reply);
    std::vector<std::string> keys;
    for (const auto& [key, value] : parsed.items()) keys.push_back(key);
    EXPECT_EQ(keys, stored_keys);
    // The hint has to be an upper bound for the reply's length, with the legacy fields empty as
    // well as filled.
    EXPECT_LE(reply.size(), support::JsonCodec<Settings>::size_hint(settings));
  }
}

// Changes go through each kind of nested storage: the profile list, the policies by repository,
// the usage history and the optional capability with its own list.
TEST(Settings, ACopySharesNothingWithItsOriginal) {
  Settings original;
  original.extensions.ai.profiles = {ai::AiProfile{.id = "a"}};
  original.extensions.ai.repository_policies["/r"] = ai::AiRepositoryPolicy{.exclusions = {"x"}};
  original.extensions.ai.usage_history = {ai::AiUsageRecord{.timestamp = 1}};
  original.ai_effort_capability =
      ai::AiEffortCapability{.status = ai::AiEffortStatus::supported, .levels = {ai::AiReasoningPreference::low}};
  const Settings before = original;

  Settings copy = original;
  copy.extensions.ai.profiles[0].id = "changed";
  copy.extensions.ai.profiles.emplace_back();
  copy.extensions.ai.repository_policies["/r"].exclusions.push_back("y");
  copy.extensions.ai.usage_history[0].timestamp = 2;
  copy.ai_effort_capability->levels.push_back(ai::AiReasoningPreference::high);
  EXPECT_EQ(original, before);
  // Needed beside the check above: if copies shared all their storage, before would change along
  // with original and still equal it, but then copy would equal it too.
  EXPECT_NE(copy, original);
}

// Odd input never fails the read; it gives 1.0. Text is trimmed and must be a number to its end,
// so " 1.3 " gives 1.3 but "1.2x" gives 1.0.
TEST(Settings, TheTextScaleTakesAnyValueAndKeepsOnlyAnOfferedScale) {
  // A JSON value, its TOML spelling, and the scale read.
  struct Scale {
    std::string json;
    std::string toml;
    double expected;
  };
  // The match is exact: 1.2000000000000002 is the next double after 1.2 and is turned down. Where
  // a format lacks a kind of value, the row pairs two different ones, such as null with an array
  // or an object with a date, and JSON spells nan as text.
  const std::vector<Scale> cases = {
      {"1", "1", 1.0},
      {"1.2", "1.2", 1.2},
      {"0.9", "0.9", 0.9},
      {"1.3", "1.3", 1.3},
      {"1.1", "1.1", 1.1},
      {R"("1.2")", "'1.2'", 1.2},
      {R"(" 1.3 ")", "' 1.3 '", 1.3},
      {R"("+1.1")", "'+1.1'", 1.1},
      {R"("1.2x")", "'1.2x'", 1.0},
      {R"("big")", "'big'", 1.0},
      {R"("")", "''", 1.0},
      {"1.15", "1.15", 1.0},
      {"1.25", "1.25", 1.0},
      {"2", "2", 1.0},
      {"-1", "-1", 1.0},
      {"1.2000000000000002", "1.2000000000000002", 1.0},
      {R"("nan")", "nan", 1.0},
      {"true", "true", 1.0},
      {"null", "[1.2]", 1.0},
      {R"({"a":1.2})", "1979-05-27", 1.0},
  };
  for (const auto& c : cases) {
    const auto json = settings_read_legacy_json(R"({"uiTextScale":)" + c.json + "}");
    ASSERT_TRUE(json) << c.json << ": " << json.error();
    EXPECT_EQ(json->ui_text_scale, c.expected) << c.json;
    const auto toml = settings_read_toml("uiTextScale = " + c.toml);
    ASSERT_TRUE(toml) << c.toml << ": " << toml.error();
    EXPECT_EQ(toml->ui_text_scale, c.expected) << c.toml;
  }
}

// Low values are raised and not refused: 999 becomes 1000, while 1001 stays.
TEST(Settings, TheErrorToastDelayIsAtLeastASecond) {
  const std::vector<std::pair<std::string, std::uint32_t>> cases = {
      {"0", 1000}, {"500", 1000}, {"999", 1000}, {"1000", 1000}, {"1001", 1001}, {"4294967295", 4294967295u},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(settings_read_toml("errorToastClearDelayMs = " + value)->error_toast_clear_delay_ms, expected) << value;
    EXPECT_EQ(settings_read_legacy_json(R"({"errorToastClearDelayMs":)" + value + "}")->error_toast_clear_delay_ms,
              expected)
        << value;
  }
  // The floor applies only to values that fit the field's type. A negative number, or digits given
  // as text, fails the read, unlike the text scale, which accepts both.
  EXPECT_FALSE(settings_read_toml("errorToastClearDelayMs = -1"));
  EXPECT_FALSE(settings_read_legacy_json(R"({"errorToastClearDelayMs":"2000"})"));
}

}  // namespace
}  // namespace pelmor::settings
