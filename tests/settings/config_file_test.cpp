/*
 * Takes configuration files through loading, migration and saving on a real file system, and
 * checks both the parsed settings and the exact bytes left behind. A typical test writes a
 * starting file, loads it, changes the returned settings and persists them, either whole or
 * limited to the paths that changed. The two flags of a load matter to that order: one asks for a
 * save, the other says that values in the file were not read. Forked children stand in for a
 * second running instance and for a save that is killed halfway.
 */
#include "settings/config_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "settings/config_template.h"
#include "settings/legacy_ai_migration.h"
#include "settings/settings_toml.h"
#include "temporary_folder.h"

namespace pelmor::settings {
namespace {

namespace fs = std::filesystem;

// The static read and write hide the functions of the same names from unistd.h inside the tests.
class ConfigFile : public ::testing::Test {
 protected:
  static std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  // Creates the parent folders first, since the configuration lives in a subfolder that does not
  // exist when a test begins.
  static void write(const fs::path& path, std::string_view contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
  }
  static Settings read_settings(const fs::path& path) {
    // The qualified name is needed because the local variable read hides the static function from
    // its own initializer onwards.
    auto read = settings_read_toml(ConfigFile::read(path));
    EXPECT_TRUE(read) << read.error();
    return read ? *read : Settings{};
  }
  LoadedConfig load() const { return load_or_migrate(toml(), json()); }

  fs::path toml() const { return folder_ / "com.dovek.pelmor" / "config.toml"; }
  fs::path json() const { return legacy_config_path(toml()); }
  // Spelled out in full, so the tests check the name of the set-aside copy against a fixed value.
  fs::path json_old() const { return folder_ / "com.dovek.pelmor" / "config.json.old"; }

  // Must stay declared before folder_, because members are initialized in declaration order and
  // folder_ takes its path from this one.
  test::TemporaryFolder temporary_folder_;
  const fs::path folder_ = temporary_folder_.path();
};

TEST_F(ConfigFile, TheFirstStartWritesTheTemplateWithTheMissingKeysIntoNewFolders) {
  const LoadedConfig loaded = load();
  EXPECT_FALSE(loaded.save_needed);
  EXPECT_FALSE(loaded.values_unread);
  EXPECT_EQ(loaded.settings, Settings{});

  const std::string text = read(toml());
  // Cuts the template just before its first table. A key missing from the template, here
  // rowStriping, has to be inserted at that point, since any key written after a table header
  // would belong to that table.
  const std::string root = config_template().substr(0, config_template().find("\n\n# Bundled"));
  EXPECT_TRUE(text.starts_with(root + "\nrowStriping = \"Off\"\n\n# Bundled")) << text;
  EXPECT_EQ(read_settings(toml()), Settings{});
  // Only the owner may read or write the new file; the comparison covers all permission bits, so
  // any group or other access fails it.
  EXPECT_EQ(fs::status(toml()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // A second start reads it and writes nothing.
  const auto before = fs::last_write_time(toml());
  EXPECT_EQ(load().settings, Settings{});
  EXPECT_EQ(read(toml()), text);
  // Equal text alone would not show a rewrite with the same contents, so the modification time is
  // compared too.
  EXPECT_EQ(fs::last_write_time(toml()), before);
}

TEST_F(ConfigFile, TheLegacyJsonFileIsCarriedOverAndMovedAsideUnlessAnOldCopyIsThere) {
  write(json(), R"({"themeMode": "Dark", "aiProvider": "OpenAi", "aiModel": " gpt "})");
  write(json_old(), "an earlier copy");
  LoadedConfig loaded = load();
  // The carried-over settings are already in config.toml when load returns, as the read below
  // shows, so the caller has nothing left to save.
  EXPECT_FALSE(loaded.save_needed);
  EXPECT_EQ(loaded.settings.theme_mode, ThemeMode::dark);
  ASSERT_EQ(loaded.settings.extensions.ai.profiles.size(), 1u);
  EXPECT_EQ(loaded.settings.extensions.ai.profiles[0].model, "gpt");
  EXPECT_EQ(read_settings(toml()).extensions, loaded.settings.extensions);
  // An existing old copy is never overwritten: the legacy file stays where it is, and the
  // migration still counts as done.
  EXPECT_TRUE(fs::exists(json()));
  EXPECT_EQ(read(json_old()), "an earlier copy");

  // Once the old copy is gone, the next start that loads config.toml moves it aside.
  fs::remove(json_old());
  // Both files exist now, and config.toml supplies the values; the legacy file is only moved.
  loaded = load();
  EXPECT_EQ(loaded.settings.theme_mode, ThemeMode::dark);
  EXPECT_FALSE(fs::exists(json()));
  EXPECT_TRUE(fs::exists(json_old()));
}

TEST_F(ConfigFile, ALegacyJsonFileThatDoesNotReadGivesDefaultsAndIsStillMovedAside) {
  write(json(), R"({"leftPaneWidth": "wide"})");
  const LoadedConfig loaded = load();
  EXPECT_EQ(loaded.settings, Settings{});
  EXPECT_EQ(read_settings(toml()), Settings{});
  // The unread file is kept byte for byte under its new name, so its values can still be recovered
  // by hand.
  EXPECT_EQ(read(json_old()), R"({"leftPaneWidth": "wide"})");
}

TEST_F(ConfigFile, LegacyAiKeysAreMigratedAndTheNextSaveDropsThem) {
  write(toml(), "# mine\n\naiProvider = \"OpenAi\"\nautoFetchIntervalMinutes = 15\n");
  LoadedConfig loaded = load();
  // The old keys sit in config.toml itself here, so the load converts them in memory and asks the
  // caller to save.
  EXPECT_TRUE(loaded.save_needed);
  // The 15 in the file does not survive loading either: the setting comes back as 0.
  EXPECT_EQ(loaded.settings.auto_fetch_interval_minutes, 0u);
  ASSERT_EQ(loaded.settings.extensions.ai.profiles.size(), 1u);
  EXPECT_EQ(loaded.settings.extensions.ai.profiles[0].id, migrated_profile_id);

  ASSERT_TRUE(persist(toml(), loaded.settings));
  EXPECT_EQ(read(toml()).find("aiProvider"), std::string::npos);
  EXPECT_TRUE(read(toml()).starts_with("# mine\n"));
  const LoadedConfig again = load();
  // With the old keys gone there is nothing left to convert, so the request for a save does not
  // repeat at each start.
  EXPECT_FALSE(again.save_needed);
  EXPECT_EQ(again.settings.extensions, loaded.settings.extensions);
}

TEST_F(ConfigFile, AFileWithASyntaxErrorIsNeverWritten) {
  // The string on the second line is never closed, so the document as a whole does not parse,
  // although its first line is fine.
  const std::string broken = "leftPaneWidth = 350\nthemeMode = \"Dark\n";
  write(toml(), broken);
  struct stat before{};
  ::stat(toml().c_str(), &before);

  const LoadedConfig loaded = load();
  EXPECT_EQ(loaded.settings, Settings{});
  EXPECT_TRUE(loaded.values_unread);
  Settings changed = loaded.settings;
  for (std::uint32_t width : {400u, 500u}) {
    changed.left_pane_width = width;
    const SettingPaths only = changed_setting_paths(loaded.settings, changed);
    // Two widths with two scopes make four attempts, and each must fail, whether it saves
    // everything or just the changed path. The cast gives both list elements the same type, which
    // the loop needs to deduce its range.
    for (const SettingPaths* scope : {static_cast<const SettingPaths*>(nullptr), &only}) {
      const auto saved = persist(toml(), changed, {.only = scope});
      ASSERT_FALSE(saved);
      EXPECT_TRUE(saved.error().starts_with("Failed to parse config.toml: ")) << saved.error();
    }
  }
  struct stat after{};
  ::stat(toml().c_str(), &after);
  EXPECT_EQ(read(toml()), broken);
  EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced by a copy either
}

// What cannot be read is not known to be absent: it is left alone.
TEST_F(ConfigFile, AFileThatCannotBeReadIsLeftAlone) {
  // A directory in place of the file makes reading fail for any user, while removed permissions
  // would not stop root.
  fs::create_directories(toml());
  write(json(), "{}");
  const LoadedConfig loaded = load();
  EXPECT_EQ(loaded.settings, Settings{});
  EXPECT_TRUE(loaded.values_unread);
  EXPECT_FALSE(persist(toml(), loaded.settings));
  EXPECT_TRUE(fs::is_directory(toml()));
  EXPECT_TRUE(fs::is_empty(toml()));
  // The legacy file is not moved aside, because nothing was carried over while the state of
  // config.toml was unknown.
  EXPECT_TRUE(fs::exists(json()));
}

TEST_F(ConfigFile, AfterAFileOfTheWrongKindOnlyWhatChangedIsWritten) {
  // The text given for showResultLog parses as TOML but has the wrong type, so unlike a syntax
  // error it still allows a limited save.
  const std::string start = "leftPaneWidth = 350 # mine\nshowResultLog = \"yes\"\n";
  write(toml(), start);
  const LoadedConfig loaded = load();
  ASSERT_TRUE(loaded.values_unread);

  Settings changed = loaded.settings;
  changed.right_pane_width = 444;
  const SettingPaths only = changed_setting_paths(loaded.settings, changed);
  ASSERT_TRUE(persist(toml(), changed, {.only = &only}));
  const std::string text = read(toml());
  // Both original lines survive with their comment and their wrong value, and the changed key is
  // added after them. The width of 350 is not reset to a default, as its path is not in the scope.
  EXPECT_TRUE(text.starts_with(start)) << text;
  EXPECT_TRUE(text.ends_with("rightPaneWidth = 444\n")) << text;
}

TEST_F(ConfigFile, SavingIntoAMissingFileStartsFromTheTemplate) {
  Settings settings;
  settings.row_striping = RowStriping::strong;
  ASSERT_TRUE(persist(toml(), settings));
  EXPECT_EQ(read_settings(toml()), settings);
  // The first comment of the template shows that a save without a preceding load does not write a
  // bare list of values.
  EXPECT_TRUE(read(toml()).starts_with("# Backend used for Git operations.\n"));
}

TEST_F(ConfigFile, ASaveReplacesTheFileBehindALinkKeepingItsModeAndFailsWholeAtTheLastMoment) {
  const fs::path target = folder_ / "dotfiles" / "pelmor.toml";
  write(target, "leftPaneWidth = 350 # mine\n");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_directories(toml().parent_path());
  fs::create_symlink(target, toml());

  Settings settings;
  settings.left_pane_width = 500;
  // The hook runs after the new contents are prepared and before they take the old file's place.
  // An error from it abandons the save, and its text reaches the caller.
  const auto failed =
      persist(toml(), settings, {.replace = {.before_rename = [](const fs::path&) {
                                   return std::expected<void, std::string>(std::unexpected("power cut"));
                                 }}});
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("power cut"), std::string::npos);
  EXPECT_EQ(read(target), "leftPaneWidth = 350 # mine\n");

  ASSERT_TRUE(persist(toml(), settings));
  // Renaming onto the link's own path would replace the link with a regular file, so the save has
  // to resolve it and replace the target.
  EXPECT_TRUE(fs::is_symlink(toml()));
  EXPECT_TRUE(read(target).starts_with("leftPaneWidth = 500 # mine\n"));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // After one failed and one successful save the target's folder holds the target alone, with
  // neither a temporary file nor a lock beside it.
  for (const auto& entry : fs::directory_iterator(target.parent_path())) {
    EXPECT_EQ(entry.path().filename(), "pelmor.toml");
  }
}

// Each instance writes only its own field, so a save that read the file before the other's
// write landed would take that write back.
TEST_F(ConfigFile, TwoInstancesSavingAtOnceNeitherBreakTheFileNorLoseTheOthersChange) {
  write(toml(), "# by hand\nmine = 1\n");
  constexpr std::uint32_t saves = 200;
  // The member pointer selects the field and the key names the same setting in the file; the two
  // must match, or the save would write a value that never changes. The result becomes the child's
  // exit code, 0 for success.
  auto saver = [&](std::uint32_t Settings::* field, std::string key) {
    const SettingPaths only = {{std::move(key)}};
    Settings settings;
    for (std::uint32_t i = 1; i <= saves; ++i) {
      settings.*field = i;
      if (!persist(toml(), settings, {.only = &only})) return 1;
    }
    return 0;
  };
  const pid_t left = ::fork();
  // _exit ends the child at once, without destructors or exit handlers, so it neither returns into
  // the test runner nor cleans up what the parent still uses.
  if (left == 0) ::_exit(saver(&Settings::left_pane_width, "leftPaneWidth"));
  const pid_t right = ::fork();
  if (right == 0) ::_exit(saver(&Settings::right_pane_width, "rightPaneWidth"));

  int unreadable = 0;
  int running = 2;
  while (running > 0) {
    // Reads without any coordination while both children write, so a file that was visible half
    // written would be counted here.
    if (!settings_read_toml(read(toml()))) ++unreadable;
    for (const pid_t child : {left, right}) {
      int status = 0;
      // WNOHANG keeps the loop polling: the call returns 0 while the child runs, its id once when
      // it ends, and -1 after that, so each child is counted down exactly once.
      if (::waitpid(child, &status, WNOHANG) == child) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        --running;
      }
    }
  }
  EXPECT_EQ(unreadable, 0);
  const Settings settings = read_settings(toml());
  // Each child's last save wrote 200, so a smaller number in either field would mean that the
  // other child put back an older value.
  EXPECT_EQ(settings.left_pane_width, saves);
  EXPECT_EQ(settings.right_pane_width, saves);
  EXPECT_TRUE(read(toml()).starts_with("# by hand\nmine = 1\n"));
}

// A save killed between writing its temporary file and renaming it leaves a whole copy of the
// configuration beside it; the next save or start removes it, and nothing else of that folder.
TEST_F(ConfigFile, WhatAKilledSaveLeftIsRemovedByTheNextSaveOrStart) {
  write(toml(), "# by hand\n");
  const fs::path folder = toml().parent_path();
  // The ASSERT macros return from the enclosing function on failure, which must therefore return
  // void. Here that leaves only the lambda, so the callers check the leftover files themselves.
  const auto killed_save = [&] {
    const pid_t child = ::fork();
    if (child == 0) {
      Settings settings;
      settings.left_pane_width = 321;
      PersistOptions options;
      // SIGKILL cannot be caught, so no cleanup runs in the child. If the hook were never called,
      // the child would exit normally and the signal check below would fail.
      options.replace.before_rename = [](const fs::path&) -> std::expected<void, std::string> {
        ::raise(SIGKILL);
        return {};
      };
      (void)persist(toml(), settings, options);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  };
  // Names that only look alike, and a link: not a temporary this program made.
  const std::vector<std::string> others = {".config.toml.bak", ".config.toml.Ab12Cd9", ".config.toml.A-12Cd",
                                           "config.toml.Ab12Cd", ".other.toml.Ab12Cd"};
  // Each name misses the pattern in one respect: a different suffix, seven characters at the end,
  // a hyphen among them, no leading dot, or another base name.
  for (const auto& name : others) write(folder / name, "keep\n");
  fs::create_symlink("config.toml", folder / ".config.toml.Link00");
  // The regular files beside them, other than the configuration and its lock.
  const auto abandoned = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      // symlink_status looks at the link itself. Following it would report the regular file
      // config.toml and count the link as abandoned.
      if (fs::is_regular_file(fs::symlink_status(entry.path())) && std::ranges::find(others, name) == others.end() &&
          name != "config.toml" && name != "config.toml.lock") {
        names.push_back(name);
      }
    }
    return names;
  };

  killed_save();
  ASSERT_EQ(abandoned().size(), 1U);
  // The leftover parses and holds the new width, so the kill came after the contents were
  // complete.
  EXPECT_EQ(read_settings(folder / abandoned()[0]).left_pane_width, 321U);
  ASSERT_TRUE(persist(toml(), Settings{}, {}));
  EXPECT_TRUE(abandoned().empty());

  // Repeats the killed save, because the first leftover is already gone and loading has to be
  // shown to clean up without the help of a save.
  killed_save();
  EXPECT_EQ(abandoned().size(), 1U);
  (void)load();
  EXPECT_TRUE(abandoned().empty());
  for (const auto& name : others) EXPECT_EQ(read(folder / name), "keep\n") << name;
  EXPECT_TRUE(fs::is_symlink(folder / ".config.toml.Link00"));
}

TEST_F(ConfigFile, TheGraphicsModeIsReadAloneAndLowerCased) {
  // A wrong type elsewhere, as in the second case, does not matter, but a syntax error anywhere
  // does, even after the key. The value is not checked against known modes, and a key inside a
  // table is not the root setting.
  const struct {
    std::optional<std::string> text;
    std::optional<std::string> mode;
  } cases[] = {
      {"linuxGraphicsMode = \"Native\"\n", "native"},
      {"linuxGraphicsMode = 'SAFE'\nthemeMode = 5\n", "safe"},
      {"linuxGraphicsMode = \"Something Else\"\n", "something else"},
      {"linuxGraphicsMode = 5\n", std::nullopt},
      {"themeMode = \"Dark\"\n", std::nullopt},
      {"[x]\nlinuxGraphicsMode = \"Safe\"\n", std::nullopt},
      {"linuxGraphicsMode = \"Safe\"\nthis is not toml\n", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Clears the previous case's file so that the last one, which writes nothing, really meets a
    // missing file. Removing a file that is not there is not an error.
    fs::remove(toml());
    if (c.text) write(toml(), *c.text);
    EXPECT_EQ(read_linux_graphics_mode_from_toml(toml()), c.mode) << c.text.value_or("no file");
  }
}

}  // namespace
}  // namespace pelmor::settings
