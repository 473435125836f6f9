/*
 * Pins down the TOML reader and writer as plain functions from text to settings and back, with no
 * store or file between them. The reading tests cover what is ignored, what fails and with which
 * exact message, and what is corrected on the way in. The last test joins both directions: it
 * writes a record, checks the layout of the text, and reads it back to the same stored fields.
 */
#include "settings/settings_toml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmor::settings {
namespace {

struct Case {
  std::string toml;
  std::string expected;  // the failure's text
};

// Unknown keys and tables are passed over without an error. Names are matched by case, so
// ThemeMode is unknown and its 'Dark' has no effect.
TEST(SettingsToml, WhatHoldsNoKnownKeyReadsAsTheDefaults) {
  for (const std::string text : {
           "",
           "# a comment\n\n   # another\n",
           "ThemeMode = 'Dark'\ntry_platform_first = false\nwhen = 1979-05-27T07:32:00Z\n",
           "[window]\nwidth = 5\n[[recent]]\npath = '/r'\n[[recent]]\npath = '/s'\n",
           "extensions = {}\n",
           "[extensions.other]\nai = 5\n",
       }) {
    const auto read = settings_read_toml(text);
    ASSERT_TRUE(read) << text << ": " << read.error();
    EXPECT_EQ(*read, Settings{}) << text;
  }
}

// Line and column count from 1 and point at the value, not the key: showResultLog and the " = "
// after it take 16 characters, hence column 17.
TEST(SettingsToml, AValueOfTheWrongKindFailsTheWholeReadNamingKeyAndPlace) {
  // An integer outside the range is an invalid value, as 4294967296 is one past the largest u32,
  // while another kind is an invalid type, even 300.0. A field that is absent is reported at the
  // table that should hold it, here the second profile's, counted from 0 as profiles[1]. Legacy
  // keys such as aiModel are checked as strictly as stored ones. A key given twice fails already
  // in the TOML parser, so its message has another form.
  const std::vector<Case> cases = {
      {"showResultLog = \"true\"",
       R"(invalid type: string "true", expected a boolean for key `showResultLog` at line 1, column 17)"},
      {"wrapDiffLines = false\nshowResultLog = 1",
       "invalid type: integer `1`, expected a boolean for key `showResultLog` at line 2, column 17"},
      {"leftPaneWidth = 4294967296",
       "invalid value: integer `4294967296`, expected u32 for key `leftPaneWidth` at line 1, column 17"},
      {"leftPaneWidth = -1", "invalid value: integer `-1`, expected u32 for key `leftPaneWidth` at line 1, column 17"},
      {"leftPaneWidth = 300.0",
       "invalid type: floating point `300.0`, expected u32 for key `leftPaneWidth` at line 1, column 17"},
      {"leftPaneWidth = '300'",
       R"(invalid type: string "300", expected u32 for key `leftPaneWidth` at line 1, column 17)"},
      {"errorToastClearDelayMs = -1",
       "invalid value: integer `-1`, expected u32 for key `errorToastClearDelayMs` at line 1, column 26"},
      {"linuxTerminalEmulator = 5",
       "invalid type: integer `5`, expected a string for key `linuxTerminalEmulator` at line 1, column 25"},
      {"extensions = 5",
       "invalid type: integer `5`, expected struct ExtensionSettings for key `extensions` at line 1, column 14"},
      {"[extensions.ai]\nenabled = 'yes'",
       R"(invalid type: string "yes", expected a boolean for key `extensions.ai.enabled` at line 2, column 11)"},
      {"extensions.ai.profiles = [{ id = 'a' }, { effortCapability = { status = 'supported' } }]",
       "missing field `levels` for key `extensions.ai.profiles[1].effortCapability` at line 1, column 62"},
      {"aiModel = 5", "invalid type: integer `5`, expected a string for key `aiModel` at line 1, column 11"},
      {"aiProvider = 'openai'",
       "unknown variant `openai`, expected one of `Disabled`, `OpenAi`, `ChatGpt`, `Claude`, `Bedrock`, "
       "`Mistral`, `GoogleGemini`, `OpenRouter`, `AzureOpenAi`, `Ollama`, `LmStudio`, `OpenAiCompatible` "
       "for key `aiProvider` at line 1, column 14"},
      {"backendMode = 'GitCliOnly'\nbackendMode = 'Default'",
       "Error while parsing key-value pair: cannot redefine existing string 'backendMode' at line 2, column 15"},
  };
  // Every text in the table must fail, since error() may only be asked of a failed read.
  for (const auto& c : cases) EXPECT_EQ(settings_read_toml(c.toml).error(), c.expected) << c.toml;
}

TEST(SettingsToml, ValuesAtTheEdgesOfTheirTypesAndTheCorrectedFields) {
  // Hexadecimal is accepted: 0x1C2 is 256 + 192 + 2 = 450. The terminal made only of spaces
  // becomes "auto", and the triple-quoted folder keeps its backslash because TOML does not process
  // escapes in such strings.
  const auto read = settings_read_toml(
      "leftPaneWidth = 4294967295\nrightPaneWidth = 0x1C2\nlinuxTerminalEmulator = '  '\n"
      "autoFetchIntervalMinutes = 7\nTryPlatformFirst = false\ndefaultCloneDir = '''C:\\clones'''\n"
      "[extensions.ai]\nenabled = true\n");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->left_pane_width, 4294967295u);
  EXPECT_EQ(read->right_pane_width, 450u);
  EXPECT_EQ(read->linux_terminal_emulator, "auto");
  EXPECT_EQ(read->auto_fetch_interval_minutes, 7u);  // the configuration file's loader corrects it, not the reader
  // The text spells the key with a capital T, so its false is ignored and the default stays.
  EXPECT_TRUE(read->try_platform_first);
  EXPECT_EQ(read->default_clone_dir, "C:\\clones");
  EXPECT_TRUE(read->extensions.ai.enabled);
  // Naming one field of a table leaves the others at their defaults.
  EXPECT_EQ(read->extensions.ai.commit_context_limit_kib, 24u);
}

TEST(SettingsToml, TheOldAvatarKeyStandsForTryPlatformFirstButNotBesideIt) {
  const auto alone = settings_read_toml("tryGithubFirst = false");
  ASSERT_TRUE(alone) << alone.error();
  // The default is true, so false can only have come from the old key.
  EXPECT_FALSE(alone->try_platform_first);
  // Both keys together are an error whatever their order, whether or not they stand next to each
  // other, and even when their values agree.
  for (const std::string text : {"tryGithubFirst = false\ntryPlatformFirst = false",
                                 "tryPlatformFirst = true\nshowResultLog = true\ntryGithubFirst = true"}) {
    const auto both = settings_read_toml(text);
    ASSERT_FALSE(both) << text;
    EXPECT_TRUE(both.error().starts_with("duplicate field `tryPlatformFirst`")) << both.error();
  }
  // The old key is held to a boolean just like the new one.
  EXPECT_FALSE(settings_read_toml("tryGithubFirst = 'no'"));
}

TEST(SettingsToml, TheWrittenFormHoldsTheStoredFieldsOnlyAndReadsBackToThem) {
  Settings settings;
  settings.theme_mode = ThemeMode::dark;
  settings.ui_text_scale = 1.1;
  settings.row_striping = RowStriping::strong;
  settings.left_pane_width = 4294967295u;
  // Quotes, a backslash and a letter outside ASCII have to survive the writer's escaping and the
  // reader's decoding.
  settings.default_clone_dir = "/home/me/répos \"quoted\"\\";
  settings.linux_terminal_custom_command = "foot --working-directory {path}";
  settings.try_platform_first = false;
  auto& ai = settings.extensions.ai;
  ai.enabled = true;
  ai.selected_profile_id = "b";
  ai.profiles = {ai::AiProfile{.id = "a"},
                 ai::AiProfile{.id = "b",
                               .provider = ai::AiProvider::ollama,
                               .effort_capability = {.status = ai::AiEffortStatus::supported,
                                                     .levels = {ai::AiReasoningPreference::medium}}}};
  ai.commit_message_prompt = "Line one.\n\nLine two.";
  ai.global_exclusions = {"*.lock", "secrets/**"};
  ai.repository_policies["/home/me/repo"] = ai::AiRepositoryPolicy{.conventional_commits = true};
  // As a TOML key this text works only in quotes, because of its bars, colon and slashes; the
  // repository path above needs the same.
  ai.structured_output_modes["OpenAi|https://api|Responses|m"] = "jsonObject";
  ai.usage_history = {ai::AiUsageRecord{.timestamp = 1700000000, .provider = ai::AiProvider::ollama, .cost = 0.0}};

  // The legacy fields go into a copy, so settings stays what the text should read back to.
  Settings with_legacy = settings;
  with_legacy.ai_provider = ai::AiProvider::claude;
  with_legacy.ai_commit_message_prompt = "old";
  const auto text = settings_write_toml(with_legacy);
  ASSERT_TRUE(text) << text.error();
  // Fields still at their defaults are written as well, and enumerations by name: only the theme
  // among these three was changed.
  EXPECT_TRUE(text->starts_with("backendMode = \"Default\"\nshowResultLog = false\nthemeMode = \"Dark\"\n")) << *text;
  // The newlines on both sides match the whole line, so a longer spelling of the double, such as
  // 1.1000000000000001, would not pass.
  EXPECT_NE(text->find("\nuiTextScale = 1.1\n"), std::string::npos) << *text;
  EXPECT_NE(text->find("\n\n[extensions.ai]\nenabled = true\n"), std::string::npos) << *text;
  EXPECT_EQ(text->find("aiProvider"), std::string::npos) << *text;
  // Searching with the quotes included finds the old prompt as a value, not the same letters
  // inside some longer word.
  EXPECT_EQ(text->find("\"old\""), std::string::npos) << *text;
  EXPECT_EQ(text->find("tryGithubFirst"), std::string::npos) << *text;

  const auto read = settings_read_toml(*text);
  ASSERT_TRUE(read) << read.error() << "\n" << *text;
  // Compared with settings and not with_legacy: the legacy provider and prompt were not written,
  // so they come back as their defaults.
  EXPECT_EQ(*read, settings);
}

}  // namespace
}  // namespace pelmor::settings
