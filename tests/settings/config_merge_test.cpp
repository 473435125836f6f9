#include "settings/config_merge.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "settings/config_template.h"
#include "settings/settings_toml.h"

namespace pelmor::git {
namespace {

support::TomlDocument parse(const std::string& text) {
  auto document = support::toml_document_parse(text);
  EXPECT_TRUE(document) << document.error();
  return document ? *document : support::TomlDocument{};
}

// The text of `text` after merging `settings` into it.
std::string merged(const std::string& text, const Settings& settings, const SettingPaths* only = nullptr) {
  auto document = parse(text);
  auto applied = apply_settings_to_doc(document, settings, only);
  EXPECT_TRUE(applied) << applied.error();
  return document.text;
}

Settings read_back(const std::string& text) {
  auto read = settings_read_toml(text);
  EXPECT_TRUE(read) << read.error() << "\n" << text;
  return read ? *read : Settings{};
}

// The template's blocks: comment lines with the setting lines after them.
std::vector<std::string> template_blocks() {
  const std::string text = config_template();
  std::vector<std::string> blocks;
  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t end = std::min(text.find("\n\n", begin), text.size() - 1);
    blocks.push_back(text.substr(begin, end + 1 - begin));
    begin = end + 2;
  }
  return blocks;
}

TEST(ConfigMerge, AKeyTheFileHoldsKeepsItsLineAndTheOthersComeWithTheTemplatesComments) {
  Settings settings;
  settings.left_pane_width = 500;
  const std::string text = merged("leftPaneWidth = 350 # mine\n", settings);

  EXPECT_TRUE(text.starts_with("leftPaneWidth = 500 # mine\n\n# Backend used for Git operations.\n")) << text;
  // rowStriping has no block of its own in the template: it follows the key before it.
  EXPECT_NE(text.find("wrapDiffLines = false\nrowStriping = \"Off\"\n\n# Experimental"), std::string::npos) << text;
  const auto blocks = template_blocks();
  ASSERT_EQ(blocks.size(), 39u);
  for (const std::string& block : blocks) {
    if (block.find("leftPaneWidth") != std::string::npos) continue;
    EXPECT_NE(text.find(block), std::string::npos) << block;
  }
  EXPECT_EQ(text.find("# Width of the left pane"), std::string::npos);
  EXPECT_LT(text.find("gpgKeyserverVerificationEnabled"), text.find("[extensions.ai]"));
  EXPECT_EQ(read_back(text), settings);
}

TEST(ConfigMerge, WhatTheUserAddedSurvivesEverySaveAndASecondSaveChangesNothing) {
  const std::string own_root = "# my own note\nmyOwnKey = \"kept\" # and why\n";
  const std::string own_ai = "futureAiKey = [1, 2]\n";
  std::string text = own_root + "\n" + config_template() + own_ai;

  Settings settings;
  for (std::uint32_t width : {310u, 320u, 330u}) {
    settings.left_pane_width = width;
    settings.theme_mode = width == 320u ? ThemeMode::dark : ThemeMode::light;
    settings.extensions.ai.global_exclusions.push_back("*.key");
    settings.extensions.ai.enabled = !settings.extensions.ai.enabled;
    text = merged(text, settings);
    EXPECT_TRUE(text.starts_with(own_root)) << text;
    EXPECT_NE(text.find("\n" + own_ai), std::string::npos) << text;
    EXPECT_EQ(read_back(text), settings);
    EXPECT_EQ(merged(text, settings), text);
  }
}

TEST(ConfigMerge, TheLegacyAiKeysLeaveTheRootOnly) {
  const std::string text = merged(
      "# the old provider\naiProvider = \"OpenAi\"\naiModel = \"m\"\n[aiEffortCapability]\nstatus = \"unknown\"\n"
      "[extensions.ai]\ncommitMessagePrompt = \"Name aiModel in the subject.\"\n"
      "[other]\naiModel = \"stays\"\n",
      Settings{});
  EXPECT_EQ(text.find("aiProvider"), std::string::npos) << text;
  EXPECT_EQ(text.find("the old provider"), std::string::npos) << text;
  EXPECT_EQ(text.find("aiEffortCapability"), std::string::npos) << text;
  EXPECT_NE(text.find("[other]\naiModel = \"stays\"\n"), std::string::npos) << text;
  // The prompt is the settings' (the default) now; the old one only named the key.
  EXPECT_FALSE(read_back(text).ai_model);
}

// A field kept under its old name would otherwise stand under both names, which no longer reads.
TEST(ConfigMerge, AFieldUnderItsOldNameIsWrittenUnderItsOwn) {
  Settings settings;
  settings.try_platform_first = false;
  const std::string text = merged("tryGithubFirst = false\n", settings);
  EXPECT_EQ(text.find("tryGithubFirst"), std::string::npos) << text;
  EXPECT_EQ(read_back(text), settings);
}

TEST(ConfigMerge, TheAiMapsHoldExactlyTheSettingsEntries) {
  const std::string start = config_template() + "structuredOutputModes = { keep = \"json\", drop = \"tool\" }\n";
  Settings settings;
  settings.extensions.ai.repository_policies["/home/me/repo"].default_language = "de";
  settings.extensions.ai.structured_output_modes["keep"] = "json";
  std::string text = merged(start, settings);
  EXPECT_EQ(text.find("drop"), std::string::npos) << text;
  EXPECT_EQ(read_back(text), settings);

  settings.extensions.ai.repository_policies.clear();
  settings.extensions.ai.structured_output_modes.clear();
  text = merged(text, settings);
  EXPECT_EQ(text.find("/home/me/repo"), std::string::npos) << text;
  EXPECT_NE(text.find("repositoryPolicies = {}\n"), std::string::npos) << text;
  EXPECT_EQ(read_back(text), settings);
}

TEST(ConfigMerge, ListsOfRecordsAreReplacedWhole) {
  Settings settings;
  settings.extensions.ai.profiles.resize(2);
  settings.extensions.ai.profiles[0].id = "one";
  settings.extensions.ai.profiles[1].id = "two";
  settings.extensions.ai.usage_history.resize(3);
  std::string text = merged(config_template(), settings);
  EXPECT_EQ(read_back(text), settings);

  settings.extensions.ai.profiles.erase(settings.extensions.ai.profiles.begin());
  settings.extensions.ai.usage_history.clear();
  text = merged(text, settings);
  EXPECT_EQ(text.find("\"one\""), std::string::npos) << text;
  EXPECT_EQ(read_back(text), settings);
}

TEST(ConfigMerge, WithOnlySomeFieldsEveryOtherByteStays) {
  // themeMode of the wrong kind: the file does not read, so the settings in memory are defaults.
  const std::string start =
      "leftPaneWidth = 350 # mine\nthemeMode = 5\naiModel = \"old\"\n[extensions.ai]\nenabled = true\n";
  Settings settings;
  settings.right_pane_width = 444;
  settings.extensions.ai.commit_message_max_tokens = 99;
  const SettingPaths only = {{"rightPaneWidth"}, {"extensions", "ai", "commitMessageMaxTokens"}};
  const std::string text = merged(start, settings, &only);
  EXPECT_EQ(text,
            "leftPaneWidth = 350 # mine\nthemeMode = 5\naiModel = \"old\"\n\n# Width of the right pane in pixels.\n"
            "rightPaneWidth = 444\n[extensions.ai]\nenabled = true\n\n"
            "# Maximum provider output for AI commit messages, in tokens.\n"
            "# Values are limited to the range 1-65536.\ncommitMessageMaxTokens = 99\n");
}

TEST(ConfigMerge, ChangedPathsNameEachChangedLeafAndNoLegacyField) {
  Settings before;
  Settings after = before;
  EXPECT_TRUE(changed_setting_paths(before, after).empty());
  after.left_pane_width = 1;
  after.extensions.ai.enabled = true;
  after.extensions.ai.repository_policies["/r"] = {};
  after.ai_model = "legacy";
  EXPECT_EQ(
      changed_setting_paths(before, after),
      (SettingPaths{{"leftPaneWidth"}, {"extensions", "ai", "enabled"}, {"extensions", "ai", "repositoryPolicies"}}));
}

// A count beyond TOML's integers would make every later save fail while the record stays in the
// history: it is saved as the largest TOML integer instead.
TEST(ConfigMerge, AUsageCountBeyondTomlIsSavedAsTheLargestTomlInteger) {
  Settings settings;
  settings.extensions.ai.usage_history.emplace_back().input_tokens = std::numeric_limits<std::uint64_t>::max();
  const std::string text = merged(config_template(), settings);
  EXPECT_NE(text.find("inputTokens = 9223372036854775807\n"), std::string::npos) << text;
  EXPECT_EQ(read_back(text).extensions.ai.usage_history.at(0).input_tokens,
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

}  // namespace
}  // namespace pelmor::git
