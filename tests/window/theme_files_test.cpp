/*
 * Tests loading the two theme files against real folders: creating them, upgrading an unchanged
 * earlier default, and falling back to the built-in theme. Each test prepares the folder, loads,
 * and then compares the bundle, the text printed on stderr and what is left on disk. The first
 * fixture uses a configuration folder; the second uses the place under TMPDIR, where owners,
 * permissions and links count as well. Both can set the before_rename hook in folder_ to step in
 * just before a new file is moved into place.
 */
#include "window/theme_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "special_files.h"
#include "support/atomic_file.h"
#include "temporary_folder.h"
#include "window/builtin_themes.h"

namespace pelmor::window {
namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged. A missing file gives an empty text, not an error, so comparing with a
// full text still fails.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream closes at the end of the statement, so a load that follows sees the whole
// text. A folder is not created, so it has to exist.
void write_file(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// Fails the test when `from` is not found. Otherwise a changed built-in text could leave a case
// testing an unaltered theme.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// A configuration folder of its own; what the loads print is collected.
class ThemeFiles : public ::testing::Test {
 protected:
  // Works out the path without creating anything; a test below puts a file where the folder would
  // go.
  void SetUp() override { folder_ = theme_folder(root_); }

  // The bundle and what loading it printed.
  std::pair<ThemeBundle, std::string> load() {
    ::testing::internal::CaptureStderr();
    ThemeBundle bundle = load_or_create_theme_bundle(folder_);
    // Ending the capture here lets the next load start its own, as GoogleTest allows one capture
    // of stderr at a time.
    return {std::move(bundle), ::testing::internal::GetCapturedStderr()};
  }

  fs::path light() const { return folder_.path / "light.toml"; }
  fs::path dark() const { return folder_.path / "dark.toml"; }

  test::TemporaryFolder temporary_folder_;
  // Needs temporary_folder_ to be constructed already, hence the order of the members.
  const fs::path root_ = temporary_folder_.path();
  ThemeFolder folder_;
};

TEST_F(ThemeFiles, FirstLoadCreatesBothFilesFromTheBuiltInTextsQuietly) {
  EXPECT_EQ(folder_.path, root_ / "themes");
  EXPECT_FALSE(folder_.shared);
  const auto [bundle, printed] = load();
  EXPECT_EQ(printed, "");
  EXPECT_EQ(read_file(light()), builtin_light_theme_text);
  EXPECT_EQ(read_file(dark()), builtin_dark_theme_text);
  EXPECT_EQ(bundle.light.background.base, "#eceff3");
  EXPECT_EQ(bundle.dark.background.base, "#0f1117");
}

TEST_F(ThemeFiles, AFolderThatCannotBeMadeGivesTheBuiltInThemesQuietlyAndIsTriedAgain) {
  // A file in the way stops the folder from being made even for root, whom permissions would not
  // stop.
  write_file(folder_.path, "a file where the folder belongs");
  const auto [bundle, printed] = load();
  EXPECT_EQ(printed, "");
  EXPECT_EQ(bundle.dark.name, "Pelmor Dark");
  fs::remove(folder_.path);
  // The failure is not remembered: once the obstacle is gone, the next load creates the files.
  load();
  EXPECT_EQ(read_file(dark()), builtin_dark_theme_text);
}

TEST_F(ThemeFiles, OnlyTheUnchangedPreviousLightDefaultIsUpgraded) {
  const std::string previous = replaced(std::string(builtin_light_theme_text), "rowAlternateStrong = \"#dfe6ef\"",
                                        "rowAlternateStrong = \"#e8edf4\"");
  // The upgrade needs the whole text to match the previous default. One added newline makes it the
  // user's own file, which keeps its text and its old colour.
  const struct {
    const char* what;
    std::string light_text;
    std::string expected_file;
    std::string expected_value;
  } cases[] = {
      {"unchanged previous default", previous, std::string(builtin_light_theme_text), "#dfe6ef"},
      {"previous default with one more line", previous + "\n", previous + "\n", "#e8edf4"},
  };
  for (const auto& c : cases) {
    load();
    write_file(light(), c.light_text);
    // Gives the dark file the old light colour, to show that the value by itself sets off no
    // upgrade.
    write_file(dark(), replaced(std::string(builtin_dark_theme_text), "#1b2130", "#e8edf4"));
    const auto [bundle, printed] = load();
    EXPECT_EQ(printed, "") << c.what;
    EXPECT_EQ(read_file(light()), c.expected_file) << c.what;
    EXPECT_EQ(bundle.light.background.row_alternate_strong, c.expected_value) << c.what;
    EXPECT_EQ(bundle.dark.background.row_alternate_strong, "#e8edf4") << "the dark file is never upgraded";
  }
}

TEST_F(ThemeFiles, AnUnusableFileIsReplacedByItsBuiltInThemeAloneAndLeftOnDisk) {
  const std::string light_text(builtin_light_theme_text);
  // Each text has a single fault. The case without a diff group cuts the text at [diff] and then
  // adds a shadow group again, so that diff is the one thing missing.
  const struct {
    const char* what;
    std::string light_text;
    std::string message;
  } cases[] = {
      {"mode with a capital", replaced(light_text, "mode = \"light\"", "mode = \"Light\""), "Theme mode must be light"},
      {"the other mode", replaced(light_text, "mode = \"light\"", "mode = \"dark\""), "Theme mode must be light"},
      {"a bad colour", replaced(light_text, "\"#c4ccd6\"", "\"#c4ccd\""), "Invalid colour value: #c4ccd"},
      {"a number for a colour", replaced(light_text, "\"#c4ccd6\"", "196"), "invalid type: integer `196`"},
      {"no diff group",
       light_text.substr(0, light_text.find("[diff]")) + "[shadow]\npopover = \"none\"\ndialog = \"none\"\n",
       "missing field `diff`"},
      {"a syntax error", light_text + "[[[\n", "Failed to load theme"},
      {"not UTF-8", light_text + "# \xff\n", "Failed to read theme"},
  };
  for (const auto& c : cases) {
    load();
    write_file(light(), c.light_text);
    const auto [bundle, printed] = load();
    EXPECT_NE(printed.find(c.message), std::string::npos) << c.what << ": " << printed;
    EXPECT_NE(printed.find(light().string()), std::string::npos) << c.what;
    EXPECT_TRUE(printed.ends_with(". Using built-in fallback.\n")) << c.what << ": " << printed;
    EXPECT_EQ(bundle.light.mode, "light") << c.what;
    // One bad value discards the whole file, so this colour comes from the built-in text even
    // where the rest could be read.
    EXPECT_EQ(bundle.light.border.default_colour, "#c4ccd6") << c.what;
    EXPECT_EQ(read_file(light()), c.light_text) << c.what << ": a file that fails stays as the user wrote it";
  }
}

TEST_F(ThemeFiles, AnEditedFileCountsAtTheNextLoadAndTheOtherFileIsUnaffected) {
  load();
  write_file(dark(), replaced(std::string(builtin_dark_theme_text), "base = \"#0f1117\"", "base = \"  #102030 \""));
  write_file(light(), "not a theme");
  const auto [bundle, printed] = load();
  // Loading keeps the blanks of a value; theme_window_colour ignores them when it reads the
  // colour.
  EXPECT_EQ(bundle.dark.background.base, "  #102030 ");
  EXPECT_EQ(bundle.light.name, "Pelmor Light");
  // One line for the broken light file and none for the dark one.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
}

TEST_F(ThemeFiles, AFolderInPlaceOfAFileIsReportedAndNothingIsCreated) {
  // Makes the theme folder and, inside it, a folder with the name of the file. The name counts as
  // taken, so the load tries to read it and does not create a file.
  fs::create_directories(light());
  const auto [bundle, printed] = load();
  EXPECT_TRUE(printed.starts_with("Failed to read theme " + light().string() + ": ")) << printed;
  EXPECT_TRUE(fs::is_directory(light()));
  EXPECT_EQ(bundle.light.name, "Pelmor Light");
}

// What is not a small regular file is refused at once, and left as it is: a FIFO nobody writes
// to, a socket, a link to an endless device, a file far larger than any theme.
TEST_F(ThemeFiles, WhatIsNoSmallRegularFileIsRefusedWithoutWaiting) {
  struct Unusable {
    std::string name;
    std::function<void(const fs::path&)> make;
    std::string cause;
  };
  test::SpecialFiles special;
  // The FIFO, the socket and the link to the device end with the same cause, the system's text for
  // ENXIO. The oversized file has 1024 * 1024 + 1 = 1048577 bytes, one more than a mebibyte.
  const std::vector<Unusable> cases = {
      {"fifo", [&](const fs::path& path) { special.fifo(path); }, "No such device or address"},
      {"socket", [&](const fs::path& path) { special.socket(path); }, "No such device or address"},
      {"link to /dev/zero", [&](const fs::path& path) { special.link_to_zero(path); }, "No such device or address"},
      {"oversized", [](const fs::path& path) { write_file(path, std::string(1024 * 1024 + 1, '#')); },
       "File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes a link itself and not its target, and does nothing in the first round, when no load
    // has run yet. For the same reason the folder is made by hand on the next line.
    fs::remove(light());
    fs::create_directories(folder_.path);
    c.make(light());
    const auto [bundle, printed] = load();
    EXPECT_EQ(printed, "Failed to read theme " + light().string() + ": " + c.cause + ". Using built-in fallback.\n");
    EXPECT_EQ(bundle.light.name, "Pelmor Light");
    // Looks at the entry itself; a plain exists would follow the link and report on the device.
    EXPECT_TRUE(fs::exists(fs::symlink_status(light())));
  }
}

// Lists hidden entries too, so a temporary file left behind by a write shows up in the comparison.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::string previous_light_text() {
  return replaced(std::string(builtin_light_theme_text), "rowAlternateStrong = \"#dfe6ef\"",
                  "rowAlternateStrong = \"#e8edf4\"");
}

TEST_F(ThemeFiles, AWriteThatFailsAtItsLastStepLeavesNoFileBehindOrTheOldOneWhole) {
  // The hook runs when the temporary file is complete but not yet renamed, so its error makes the
  // write fail as late as possible.
  folder_.replace.before_rename = [](const fs::path&) -> std::expected<void, std::string> {
    return std::unexpected("injected failure");
  };
  auto [created, printed_on_creation] = load();
  // A failed creation is quiet, unlike the failed upgrade below, which is reported.
  EXPECT_EQ(printed_on_creation, "");
  EXPECT_EQ(created.light.name, "Pelmor Light");
  EXPECT_EQ(names_in(folder_.path), std::set<std::string>{});

  write_file(light(), previous_light_text());
  // With a complete dark file in place, the upgrade of the light one is the one write left to
  // fail.
  write_file(dark(), builtin_dark_theme_text);
  auto [upgraded, printed_on_upgrade] = load();
  EXPECT_TRUE(printed_on_upgrade.starts_with("Failed to update theme " + light().string() + ": "))
      << printed_on_upgrade;
  EXPECT_NE(printed_on_upgrade.find("injected failure"), std::string::npos) << printed_on_upgrade;
  EXPECT_EQ(upgraded.light.background.row_alternate_strong, "#dfe6ef") << "the built-in text is used all the same";
  EXPECT_EQ(read_file(light()), previous_light_text());
  EXPECT_EQ(names_in(folder_.path), (std::set<std::string>{"dark.toml", "light.toml"}));
}

// Another instance that creates or upgrades the files while this one loads them must never be
// seen half-way: a file read before its text is complete would be reported as broken.
TEST_F(ThemeFiles, TwoInstancesCreatingAndUpgradingAtOnceNeverSeeAHalfWrittenFile) {
  constexpr int loads = 200;
  // Runs in a child process and returns its exit code: 0 when all went well, 1 when a broken text
  // was seen, 2 when the old light file could not be put in place.
  auto instance = [&] {
    for (int i = 0; i < loads; ++i) {
      // Even rounds delete both files, so the load has to create them. Odd rounds put back the
      // previous light default, so it has to upgrade.
      if (i % 2 == 0) {
        fs::remove(light());
        fs::remove(dark());
      } else if (!support::replace_file_atomically(light(), previous_light_text())) {
        return 2;
      }
      const auto [bundle, printed] = load();
      // A text cut short fails to parse and gives this message. Other messages do not count, since
      // the other instance may have deleted a file just before it was read.
      if (printed.find("Failed to load theme") != std::string::npos) {
        std::fwrite(printed.data(), 1, printed.size(), stdout);
        return 1;
      }
    }
    return 0;
  };
  // Makes the folder before the children start, so that they compete for the files alone.
  load();
  const pid_t left = ::fork();
  // Ends the child here, so it neither runs on into the rest of the test nor goes through the exit
  // handlers it inherited.
  if (left == 0) ::_exit(instance());
  const pid_t right = ::fork();
  if (right == 0) ::_exit(instance());
  for (const pid_t child : {left, right}) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended by itself, so a child killed by a signal
    // fails on the first half.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // Both instances end with a load, which creates or upgrades whatever the last step left, so the
  // built-in texts must be on disk whichever finishes last.
  EXPECT_EQ(read_file(light()), builtin_light_theme_text);
  EXPECT_EQ(read_file(dark()), builtin_dark_theme_text);
  EXPECT_EQ(names_in(folder_.path), (std::set<std::string>{"dark.toml", "light.toml"}));
}

// The fallback place in the temporary folder, which every user can write to.
class SharedThemeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TMPDIR", temporary_.c_str(), 1);
    // With no configuration folder the path comes from TMPDIR, so the variable has to be set
    // before this call.
    folder_ = theme_folder(std::nullopt);
  }

  ThemeBundle load() {
    ::testing::internal::CaptureStderr();
    ThemeBundle bundle = load_or_create_theme_bundle(folder_);
    printed_ = ::testing::internal::GetCapturedStderr();
    return bundle;
  }

  test::TemporaryFolder temporary_folder_;
  const fs::path temporary_ = temporary_folder_.path();
  ThemeFolder folder_;
  std::string printed_;
};

TEST_F(SharedThemeFolder, IsCreatedForThisUserAlone) {
  EXPECT_EQ(folder_.path, temporary_ / "pelmor" / "themes");
  EXPECT_TRUE(folder_.shared);
  load();
  // The upper level has to be private as well: whoever can write to it could rename the themes
  // folder and put another in its place.
  for (const auto& level : {temporary_ / "pelmor", folder_.path}) {
    struct stat info{};
    ASSERT_EQ(::stat(level.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << level;
  }
  EXPECT_TRUE(fs::is_regular_file(folder_.path / "light.toml"));
}

TEST_F(SharedThemeFolder, FollowsNoSymbolicLink) {
  fs::create_directories(folder_.path);
  const fs::path target = temporary_ / "victim";
  write_file(target, "keep");
  fs::create_symlink(target, folder_.path / "dark.toml");
  const ThemeBundle bundle = load();
  EXPECT_EQ(read_file(target), "keep");
  EXPECT_EQ(bundle.dark.name, "Pelmor Dark");
  // The message tells that the link itself was refused. Had it been followed, the text "keep"
  // would have failed to parse, with "Failed to load theme" instead.
  EXPECT_NE(printed_.find("Failed to read theme"), std::string::npos) << printed_;
}

TEST_F(SharedThemeFolder, CreatesPrivateFilesAndWritesThroughNoPlantedLink) {
  const fs::path victim = temporary_ / "victim";
  // Holds the very text that a load upgrades, so a followed link would show: the victim would be
  // rewritten.
  write_file(victim, previous_light_text());
  fs::create_directories(folder_.path);
  // create_directories goes by the umask, so the mode is set to 0700 by hand, as on a folder that
  // the load makes itself.
  fs::permissions(folder_.path, fs::perms::owner_all);
  fs::create_symlink(victim, folder_.path / "light.toml");
  EXPECT_EQ(load().light.background.row_alternate_strong, "#dfe6ef");
  EXPECT_EQ(read_file(victim), previous_light_text()) << "a link as the file is not upgraded through";
  EXPECT_TRUE(fs::is_symlink(folder_.path / "light.toml"));

  // A link put where the temporary file was, just before it would be renamed into place.
  fs::remove(folder_.path / "light.toml");
  // Reports success after the swap, so the write goes on with a link where its temporary file was.
  folder_.replace.before_rename = [&](const fs::path& temporary) -> std::expected<void, std::string> {
    fs::remove(temporary);
    fs::create_symlink(victim, temporary);
    return {};
  };
  load();
  EXPECT_EQ(read_file(victim), previous_light_text());
  // symlink_status also finds a link whose target is missing, so neither a file nor a link may
  // have taken the name.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder_.path / "light.toml")));
  // The first load created dark.toml, so light.toml was the one file to pass through the hook, and
  // the planted link has been removed too.
  EXPECT_EQ(names_in(folder_.path), std::set<std::string>{"dark.toml"});

  folder_.replace.before_rename = nullptr;
  load();
  for (const char* name : {"light.toml", "dark.toml"}) {
    struct stat info{};
    // lstat does not follow links, so a link at this name would fail the check for a regular file.
    ASSERT_EQ(::lstat((folder_.path / name).c_str(), &info), 0) << name;
    EXPECT_TRUE(S_ISREG(info.st_mode)) << name;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }
}

TEST_F(SharedThemeFolder, UsesNothingThatAnotherUserOwns) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
  fs::create_directories(folder_.path);
  // A valid theme apart from its owner, with a base colour of its own: the built-in #0f1117 below
  // shows that ownership got it refused, not its content.
  const std::string foreign = replaced(std::string(builtin_dark_theme_text), "#0f1117", "#ff0000");
  write_file(folder_.path / "dark.toml", foreign);
  ASSERT_EQ(::chown((folder_.path / "dark.toml").c_str(), 65534, 65534), 0);
  EXPECT_EQ(load().dark.background.base, "#0f1117") << "a file of another user";

  // Gives the file back to root, which leaves the owner of the folder as the one reason to refuse
  // it.
  ASSERT_EQ(::chown((folder_.path / "dark.toml").c_str(), 0, 0), 0);
  ASSERT_EQ(::chown(folder_.path.c_str(), 65534, 65534), 0);
  EXPECT_EQ(load().dark.background.base, "#0f1117") << "a folder of another user";
  // The first load created this file while the folder was still root's. It has to go, or the check
  // below could not tell whether this load made one.
  fs::remove(folder_.path / "light.toml");
  load();
  EXPECT_FALSE(fs::exists(folder_.path / "light.toml")) << "nothing is created in another user's folder";
}

}  // namespace
}  // namespace pelmor::window
