/*
 * Checks how the settings' enumerations are read and written. JSON accepts the exact name or a map
 * with that name as its single key and null as its value; TOML accepts a string or a table with
 * one empty entry. Both are written back as the plain string. The error texts are compared word
 * for word, through `json_outcome` for bare values and through `decode_argument` for the arguments
 * of commands.
 */
#include "settings/settings_enumerations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings_toml.h"

namespace pelmor::settings {
namespace {

// Folds both results into one string: "= " and the value written back on success, the error text
// on failure. The prefix keeps a success from being mistaken for an error, and writing the value
// back shows that every accepted form ends as the same name.
template <typename T>
std::string json_outcome(const std::string& json) {
  const auto read = support::read_json<T>(nlohmann::json::parse(json));
  return read ? "= " + support::write_json(*read) : read.error();
}

// Two variants are joined by "or", three or more are listed after "one of", in a fixed order. Two
// of the types share the name `Off`, so each is asked separately.
TEST(SettingsEnumerations, AnUnknownNameListsTheVariantsInOrder) {
  const std::vector<std::pair<std::string, std::string>> messages = {
      {json_outcome<BackendMode>(R"("x")"), "unknown variant `x`, expected `Default` or `GitCliOnly`"},
      {json_outcome<ThemeMode>(R"("x")"), "unknown variant `x`, expected one of `System`, `Light`, `Dark`"},
      {json_outcome<RowStriping>(R"("x")"), "unknown variant `x`, expected one of `Off`, `Subtle`, `Strong`"},
      {json_outcome<AvatarProviderMode>(R"("x")"), "unknown variant `x`, expected `Off` or `Libravatar`"},
      {json_outcome<CommitDateMode>(R"("x")"), "unknown variant `x`, expected `AuthorDate` or `CommitterDate`"},
      {json_outcome<CommitPrimaryAction>(R"("x")"), "unknown variant `x`, expected `commit` or `commitAndPush`"},
      {json_outcome<LinuxGraphicsMode>(R"("x")"), "unknown variant `x`, expected one of `Auto`, `Safe`, `Native`"},
      {json_outcome<RepoOpenBehaviour>(R"("x")"),
       "unknown variant `x`, expected one of `Ask`, `ExistingWindow`, `NewWindow`"},
  };
  for (const auto& [got, expected] : messages) EXPECT_EQ(got, expected);
}

TEST(SettingsEnumerations, OnlyTheExactNameReadsFromJson) {
  const std::string themes = "expected one of `System`, `Light`, `Dark`";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("Dark")", R"(= "Dark")"},
      {R"("\u0044ark")", R"(= "Dark")"},
      {R"({"Dark":null})", R"(= "Dark")"},
      {R"("dark")", "unknown variant `dark`, " + themes},
      {R"("DARK")", "unknown variant `DARK`, " + themes},
      {R"(" Dark")", "unknown variant ` Dark`, " + themes},
      {R"("Dark ")", "unknown variant `Dark `, " + themes},
      {R"("2")", "unknown variant `2`, " + themes},
      {R"({"Dark":{}})", "invalid type: map, expected unit"},
      {R"({"Nope":1})", "unknown variant `Nope`, " + themes},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"Dark":null,"Light":null})", "invalid value: map, expected map with a single key"},
      {"2", "invalid type: integer `2`, expected string or map"},
      {R"(["Dark"])", "invalid type: sequence, expected string or map"},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(json_outcome<ThemeMode>(json), expected) << json;
  // The case of a name belongs to its type: this one uses a small first letter, so "Commit" fails
  // here.
  EXPECT_EQ(json_outcome<CommitPrimaryAction>(R"("Commit")"),
            "unknown variant `Commit`, expected `commit` or `commitAndPush`");
  EXPECT_EQ(json_outcome<AvatarProviderMode>(R"("Off")"), R"(= "Off")");
  EXPECT_EQ(json_outcome<RowStriping>(R"("Off")"), R"(= "Off")");
}

TEST(SettingsEnumerations, ASettingCommandsArgumentFailsWithTheArgumentError) {
  // The payload is the object of a command's arguments. The error puts the argument and the
  // command in front of the same message that a bare value gives.
  const auto theme = [](std::string_view payload) {
    const auto read =
        support::decode_argument<ThemeMode>(nlohmann::json::parse(payload), "set_theme_mode", "themeMode");
    return read ? "= " + support::write_json(*read) : read.error();
  };
  EXPECT_EQ(theme(R"({"themeMode":1})"),
            "invalid args `themeMode` for command `set_theme_mode`: invalid type: integer `1`, expected string or map");
  EXPECT_EQ(theme(R"({"themeMode":null})"),
            "invalid args `themeMode` for command `set_theme_mode`: invalid type: null, expected string or map");
  EXPECT_EQ(theme(R"({"themeMode":{"Light":null}})"), R"(= "Light")");
  const auto mode =
      support::decode_argument<BackendMode>(nlohmann::json::parse(R"({"mode":"cli"})"), "set_backend_mode", "mode");
  EXPECT_EQ(mode.error(),
            "invalid args `mode` for command `set_backend_mode`: unknown variant `cli`, expected `Default` or "
            "`GitCliOnly`");
}

// TOML has no null, so an empty table or an empty array takes its place as the entry's value. The
// inline, dotted and header spellings all describe the same table and must read alike.
TEST(SettingsEnumerations, TomlTakesAStringOrAOneEntryTableAndIsWrittenAsTheString) {
  const std::vector<std::string> dark = {
      "themeMode = 'Dark'",        "themeMode = \"Dark\"", "themeMode = { Dark = {} }",
      "themeMode = { Dark = [] }", "[themeMode.Dark]",     "themeMode.Dark = {}",
  };
  for (const auto& text : dark) {
    const auto read = settings_read_toml(text);
    ASSERT_TRUE(read) << text << ": " << read.error();
    EXPECT_EQ(read->theme_mode, ThemeMode::dark) << text;
    const auto written = settings_write_toml(*read);
    ASSERT_TRUE(written);
    // The newline in front makes sure the key starts a line of its own, so a table header or a
    // longer key cannot match.
    EXPECT_NE(written->find("\nthemeMode = \"Dark\"\n"), std::string::npos) << *written;
  }
  // Each text breaks one rule: a wrong kind of value, no entry or two entries, an entry that is
  // not empty, or a name in the wrong case. The last is a header form with a key below it, which
  // fills the table that has to be empty.
  for (const std::string text : {"themeMode = 2", "themeMode = ['Dark']", "themeMode = {}", "themeMode = { Dark = 1 }",
                                 "themeMode = { Dark = { a = 1 } }", "themeMode = { Dark = {}, Light = {} }",
                                 "themeMode = 'dark'", "linuxGraphicsMode = 'safe'", "[themeMode.Dark]\nx = 1"}) {
    EXPECT_FALSE(settings_read_toml(text)) << text;
  }
}

}  // namespace
}  // namespace pelmor::settings
