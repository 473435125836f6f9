/*
 * Checks how settings are merged into the text of an existing configuration file. Most tests
 * render a start text through `merged`, compare the text that comes out, and feed it to
 * `read_back` to see that it still means the same settings. Between them they hold the merge to
 * two duties: the stored keys take the settings' values, while the user's own keys, comments and
 * order stay. The last test compares the merge of a usage history with a slower reference path,
 * byte for byte.
 */
#include "settings/config_merge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "settings/config_template.h"
#include "settings/settings_toml.h"

namespace pelmor::settings {
namespace {

// A failed parse is reported and then replaced by an empty document, so the calling test goes on
// without dereferencing an error.
support::TomlDocument parse(const std::string& text) {
  auto document = support::toml_document_parse(text);
  EXPECT_TRUE(document) << document.error();
  return document ? *document : support::TomlDocument{};
}

// The text of `text` after merging `settings` into it.
std::string merged(const std::string& text, const Settings& settings, const SettingPaths* only = nullptr) {
  // A null `only` merges every setting and drops the legacy AI keys; otherwise just the listed
  // paths are touched.
  auto document = parse(text);
  auto applied = apply_settings_to_doc(document, settings, only);
  EXPECT_TRUE(applied) << applied.error();
  return document.text;
}

// Prints the text along with the error, since a merge that breaks the syntax is hard to trace from
// the error alone.
Settings read_back(const std::string& text) {
  auto read = settings_read_toml(text);
  EXPECT_TRUE(read) << read.error() << "\n" << text;
  return read ? *read : Settings{};
}

// The template's blocks: comment lines with the setting lines after them.
std::vector<std::string> template_blocks() {
  // A block ends at the first newline of a blank-line pair and keeps that newline. For "a\n\nb\n"
  // the first `end` is 1, giving "a\n", and `begin` moves to 3. No further pair is found there, so
  // `end` falls back to 4, the final newline, giving "b\n", and `begin` becomes 6, which ends the
  // loop. The text must end in exactly one newline for the last block to come out whole.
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
    // The key was already in the file, so its line stays with the user's comment and the
    // template's block for it is not brought in.
    if (block.find("leftPaneWidth") != std::string::npos) continue;
    EXPECT_NE(text.find(block), std::string::npos) << block;
  }
  EXPECT_EQ(text.find("# Width of the left pane"), std::string::npos);
  // A root key must stand before the first table header, because TOML assigns a key written after
  // a header to that table.
  EXPECT_LT(text.find("gpgKeyserverVerificationEnabled"), text.find("[extensions.ai]"));
  EXPECT_EQ(read_back(text), settings);
}

// Each round merges into the text the previous round produced, so damage that builds up over
// several saves would show. The user's own lines sit at both ends: two at the start of the root,
// one after the template's last line.
TEST(ConfigMerge, WhatTheUserAddedSurvivesEverySaveAndASecondSaveChangesNothing) {
  const std::string own_root = "# my own note\nmyOwnKey = \"kept\" # and why\n";
  const std::string own_ai = "futureAiKey = [1, 2]\n";
  std::string text = own_root + "\n" + config_template() + own_ai;

  Settings settings;
  // Each round changes values of several kinds: a number, an enumeration that goes light, dark,
  // light, a list that grows by one, and a flag that flips.
  for (std::uint32_t width : {310u, 320u, 330u}) {
    settings.left_pane_width = width;
    settings.theme_mode = width == 320u ? ThemeMode::dark : ThemeMode::light;
    settings.extensions.ai.global_exclusions.push_back("*.key");
    settings.extensions.ai.enabled = !settings.extensions.ai.enabled;
    text = merged(text, settings);
    EXPECT_TRUE(text.starts_with(own_root)) << text;
    EXPECT_NE(text.find("\n" + own_ai), std::string::npos) << text;
    EXPECT_EQ(read_back(text), settings);
    // Merging the same settings again must give identical bytes, otherwise blank lines or comments
    // could pile up with every save.
    EXPECT_EQ(merged(text, settings), text);
  }
}

// The legacy names go from the root along with the comment above them and the `aiEffortCapability`
// table. A key of the same name inside an unrelated table is the user's and stays.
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
  // The value has to move to the new name: `read_back` would fail if both names were present, and
  // false would be lost if the old line were just deleted.
  const std::string text = merged("tryGithubFirst = false\n", settings);
  EXPECT_EQ(text.find("tryGithubFirst"), std::string::npos) << text;
  EXPECT_EQ(read_back(text), settings);
}

// Map entries are data and not known keys, so an entry in the file that the settings lack was
// removed by the user and must go. Here "drop" disappears while "keep" stays, unlike an unknown
// key, which a merge leaves in place.
TEST(ConfigMerge, TheAiMapsHoldExactlyTheSettingsEntries) {
  const std::string start = config_template() + "structuredOutputModes = { keep = \"json\", drop = \"tool\" }\n";
  Settings settings;
  settings.extensions.ai.repository_policies["/home/me/repo"].default_language = "de";
  settings.extensions.ai.structured_output_modes["keep"] = "json";
  std::string text = merged(start, settings);
  EXPECT_EQ(text.find("drop"), std::string::npos) << text;
  EXPECT_EQ(read_back(text), settings);

  // An emptied map is written as `{}`, and the policy entry written by the first merge has to
  // leave the text.
  settings.extensions.ai.repository_policies.clear();
  settings.extensions.ai.structured_output_modes.clear();
  text = merged(text, settings);
  EXPECT_EQ(text.find("/home/me/repo"), std::string::npos) << text;
  EXPECT_NE(text.find("repositoryPolicies = {}\n"), std::string::npos) << text;
  EXPECT_EQ(read_back(text), settings);
}

// Records in a list have no key to match them by, so removing the first of two profiles must not
// leave the old text of "one" behind or mix it with "two".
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

// The comparison is on the whole text, so any byte touched outside the two listed paths fails. The
// in-memory settings differ from the file in several places, such as `enabled`, and none of those
// differences may be written. The legacy `aiModel` stays too, since it is not listed.
TEST(ConfigMerge, WithOnlySomeFieldsEveryOtherByteStays) {
  // themeMode of the wrong kind: the file does not read, so the settings in memory are defaults.
  const std::string start =
      "leftPaneWidth = 350 # mine\nthemeMode = 5\naiModel = \"old\"\n[extensions.ai]\nenabled = true\n";
  Settings settings;
  settings.right_pane_width = 444;
  settings.extensions.ai.commit_message_max_tokens = 99;
  const SettingPaths only = {{"rightPaneWidth"}, {"extensions", "ai", "commitMessageMaxTokens"}};
  // Each new key goes to the end of its own table: `rightPaneWidth` before the `[extensions.ai]`
  // header, the token limit after `enabled`, both with the template's comment.
  const std::string text = merged(start, settings, &only);
  EXPECT_EQ(text,
            "leftPaneWidth = 350 # mine\nthemeMode = 5\naiModel = \"old\"\n\n# Width of the right pane in pixels.\n"
            "rightPaneWidth = 444\n[extensions.ai]\nenabled = true\n\n"
            "# Maximum provider output for AI commit messages, in tokens.\n"
            "# Values are limited to the range 1-65536.\ncommitMessageMaxTokens = 99\n");
}

// Equal settings give no paths. A change inside a map is named by the map's own path, not by the
// entry "/r", and the changed `ai_model` is left out because legacy fields are not stored.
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
  // The count goes in as 18446744073709551615 and comes back as 9223372036854775807, so only this
  // field is compared; the settings as a whole are no longer equal.
  EXPECT_EQ(read_back(text).extensions.ai.usage_history.at(0).input_tokens,
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

// Records differ only in their timestamp. The fields not named here keep their defaults, which
// leaves them for the "every field" case to fill.
ai::AiUsageRecord usage_record(std::uint64_t timestamp) {
  return {.timestamp = timestamp,
          .provider = ai::AiProvider::claude,
          .profile_id = "profile-1",
          .model = "some/model",
          .task = "commitMessage",
          .duration_ms = 1200,
          .input_tokens = 3000,
          .output_tokens = 80,
          .cost = 0.0012,
          .status = "completed"};
}

// The input must hold bare newlines only; an existing "\r\n" would become "\r\r\n".
std::string with_crlf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The usage history written the way every other list of records is: all the settings rendered and
// read, and the history's sections put in place from that.
std::string history_merged_in_full(const std::string& text, const Settings& settings) {
  // Serves as the reference for `merged`. It replaces only the history, so the two can agree only
  // when the settings differ from the file in nothing but the history.
  auto document = parse(text);
  const auto rendered = settings_write_toml(settings);
  EXPECT_TRUE(rendered);
  const auto source = parse(rendered.value_or(""));
  auto replaced =
      support::toml_document_replace_array_of_tables(document, {"extensions", "ai", "usageHistory"}, source);
  EXPECT_TRUE(replaced) << replaced.error();
  return document.text;
}

// Runs four spellings of the file against three changes of the history, twelve pairs in all, and
// requires the merge to match `history_merged_in_full` in every byte.
TEST(ConfigMerge, AChangedUsageHistoryIsWrittenAsTheWholeMergeWritesIt) {
  Settings before;
  for (std::uint64_t i = 0; i < 3; ++i) before.extensions.ai.usage_history.push_back(usage_record(1700000000 + i));
  const std::string saved = merged(config_template(), before);
  const std::string first_history = "\n[[extensions.ai.usageHistory]]\n";
  ASSERT_NE(saved.find(first_history), std::string::npos) << saved;

  std::string edited = saved;
  // The user's comments and keys about and inside the history, and a record spelt by hand.
  edited.insert(edited.find(first_history) + 1, "# what the AI runs cost\n");
  // Adding 2 starts the search one character inside the first header, so the next match is the
  // second one.
  const std::size_t second = edited.find("[[extensions.ai.usageHistory]]", edited.find(first_history) + 2);
  edited.insert(edited.find('\n', second) + 1, "# the second run\nmine = 1\n");
  std::string spelt = saved;
  const std::size_t timestamp = spelt.find("timestamp = 1700000000");
  // The 22 characters replaced are exactly "timestamp = 1700000000", and 0x6553F100 is the same
  // number, so only the spelling changes.
  spelt.replace(timestamp, 22, "timestamp   =   0x6553F100 # first");

  Settings appended = before;
  appended.extensions.ai.usage_history.push_back(usage_record(1700000003));
  // Drops 1700000000 and keeps 1700000001 to 1700000003, as when a new run pushes out the oldest.
  Settings rolled = appended;
  rolled.extensions.ai.usage_history.erase(rolled.extensions.ai.usage_history.begin());
  Settings with_every_field = before;
  auto full = usage_record(1700000004);
  full.reasoning_tokens = 7;
  // Beyond TOML's integers on purpose, so both paths must limit it alike; the quotes in
  // `request_id` do the same for escaping.
  full.cached_tokens = std::numeric_limits<std::uint64_t>::max();
  full.byok = true;
  full.request_id = "req \"1\"";
  full.routed_model = "vendor/model";
  full.diagnostic = "finish=length; responseBytes=10";
  with_every_field.extensions.ai.usage_history.push_back(full);

  const struct {
    const char* file;
    std::string text;
  } files[] = {{"as saved", saved}, {"with CRLF", with_crlf(saved)}, {"edited", edited}, {"spelt by hand", spelt}};
  const struct {
    const char* change;
    const Settings& settings;
  } changes[] = {{"one appended", appended}, {"the oldest rolled off", rolled}, {"every field", with_every_field}};
  for (const auto& file : files) {
    for (const auto& change : changes) {
      const std::string text = merged(file.text, change.settings);
      EXPECT_EQ(text, history_merged_in_full(file.text, change.settings)) << file.file << ", " << change.change;
      EXPECT_EQ(read_back(text).extensions.ai.usage_history.size(), change.settings.extensions.ai.usage_history.size());
    }
  }
}

}  // namespace
}  // namespace pelmor::settings
