/*
 * Exercises the store's setters against a config.toml on disk, checking that the record a setter
 * returns, the one get_settings gives and the one read back from the file agree. The fixture loads
 * its store from a path under its own root before each test, and a test that damages the file or
 * moves the path calls initialise_config afterwards so that the store takes note. Accepted values
 * are followed through correction, saving and the hand-over of the Git path; refused ones must
 * leave both the file and the settings in force as they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

#include "git/git_program.h"
#include "git/git_runner.h"
#include "git_fixture.h"
#include "settings/config_file.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "settings/settings_toml.h"

namespace pelmor::settings {
namespace {

namespace fs = std::filesystem;

class SettingsSetters : public ::testing::Test {
 protected:
  // Runs once both members are built, so config() can already ask fixture_ for its root. Loading
  // an absent file creates it, which is why tests can read file_text() straight away.
  SettingsSetters() { store_.initialise_config(config()); }
  // The Git path is set through a free function and so outlives the store. Setting it again here
  // keeps a path chosen by one test, such as the wrapper script below, from being used by the next
  // test in the same process.
  ~SettingsSetters() override { git::set_configured_git_executable_path(""); }

  fs::path config() const { return fixture_.root() / "config" / "config.toml"; }
  // Binary mode keeps the bytes as they are on disk, so comparisons with the text a test wrote are
  // exact. A file that cannot be opened gives an empty string, not a failure.
  std::string file_text() const {
    std::ifstream file(config(), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  // Goes through the TOML reader and not the store, so a value held only in the store's memory
  // cannot pass for a saved one. An unreadable file is recorded as a failure and the defaults are
  // returned, which lets the test go on without dereferencing an empty result.
  Settings file_settings() const {
    auto read = settings_read_toml(file_text());
    EXPECT_TRUE(read) << read.error();
    return read ? *read : Settings{};
  }

  test::GitFixture fixture_;
  // The callback links the Git path setting to the program git::run_git starts; a store built
  // without it would save the setting and leave the runner alone. Declared after fixture_, so it
  // is destroyed first.
  SettingsStore store_{git::set_configured_git_executable_path};
};

// All cases run on one store, so their order matters. After 1.3 is stored, 1.25 must give 1000 and
// not 1300, which shows that a scale not on offer falls back to 1.0 instead of keeping the
// previous one. In the same way 15 after 60 minutes gives 0.
TEST_F(SettingsSetters, NormaliseWhatTheyAreGiven) {
  struct Case {
    std::function<SavedSettings(SettingsStore&)> set;
    // Each field is brought to one integer type so that a single table can hold scales, delays and
    // intervals.
    std::function<std::uint64_t(const Settings&)> field;
    std::uint64_t expected;
  };
  // Thousandths, rounded, avoid a floating-point tolerance: 0.9 is compared as 900. A scale of
  // 1.30001 left uncorrected would round to 1300, so the 1000 expected for it does tell the two
  // apart.
  const auto scale = [](const Settings& s) { return static_cast<std::uint64_t>(std::llround(s.ui_text_scale * 1000)); };
  const auto delay = [](const Settings& s) { return std::uint64_t{s.error_toast_clear_delay_ms}; };
  const auto fetch = [](const Settings& s) { return std::uint64_t{s.auto_fetch_interval_minutes}; };
  // The delay has a floor of 1000 ms but no ceiling below the top of its type, so this value must
  // come back unchanged.
  const std::uint32_t largest = std::numeric_limits<std::uint32_t>::max();
  const Case cases[] = {
      {[](SettingsStore& s) { return s.set_ui_text_scale(0.9); }, scale, 900},
      {[](SettingsStore& s) { return s.set_ui_text_scale(1.3); }, scale, 1300},
      {[](SettingsStore& s) { return s.set_ui_text_scale(1.25); }, scale, 1000},
      {[](SettingsStore& s) { return s.set_ui_text_scale(1.30001); }, scale, 1000},
      {[](SettingsStore& s) { return s.set_ui_text_scale(std::nan("")); }, scale, 1000},
      {[](SettingsStore& s) { return s.set_error_toast_clear_delay_ms(0); }, delay, 1000},
      {[](SettingsStore& s) { return s.set_error_toast_clear_delay_ms(1000); }, delay, 1000},
      {[](SettingsStore& s) { return s.set_error_toast_clear_delay_ms(1001); }, delay, 1001},
      {[=](SettingsStore& s) { return s.set_error_toast_clear_delay_ms(largest); }, delay, largest},
      {[](SettingsStore& s) { return s.set_auto_fetch_interval_minutes(5); }, fetch, 5},
      {[](SettingsStore& s) { return s.set_auto_fetch_interval_minutes(60); }, fetch, 60},
      {[](SettingsStore& s) { return s.set_auto_fetch_interval_minutes(15); }, fetch, 0},
      {[](SettingsStore& s) { return s.set_auto_fetch_interval_minutes(61); }, fetch, 0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const SavedSettings returned = cases[i].set(store_);
    // Has to stop the test on failure, because the next check dereferences the result.
    ASSERT_TRUE(returned) << returned.error();
    EXPECT_EQ(cases[i].field(*returned), cases[i].expected) << "case " << i;
    EXPECT_EQ(cases[i].field(store_.get_settings()), cases[i].expected) << "case " << i;
    EXPECT_EQ(cases[i].field(file_settings()), cases[i].expected) << "case " << i;
  }
}

// Each entry passes the value its field already has by default, so the record must still equal
// Settings{} after every call. Whoever changes a default, such as the widths 300 and 420 or the
// length 72, has to change the entry here too.
TEST_F(SettingsSetters, EverySetterSavesTheWholeRecordEvenWhenNothingChanged) {
  const std::function<SavedSettings(SettingsStore&)> setters[] = {
      [](SettingsStore& s) { return s.set_theme_mode(ThemeMode::system); },
      [](SettingsStore& s) { return s.set_backend_mode(BackendMode::default_mode); },
      [](SettingsStore& s) { return s.set_panel_layout(300, 420); },
      [](SettingsStore& s) { return s.set_row_striping(RowStriping::off); },
      [](SettingsStore& s) { return s.set_ui_text_scale(1.0); },
      [](SettingsStore& s) { return s.set_confirm_revert(true); },
      [](SettingsStore& s) { return s.set_avatar_provider(AvatarProviderMode::libravatar); },
      [](SettingsStore& s) { return s.set_show_result_log(false); },
      [](SettingsStore& s) { return s.set_update_endpoint(std::string(default_update_endpoint)); },
      [](SettingsStore& s) { return s.set_wrap_diff_lines(false); },
      [](SettingsStore& s) { return s.set_commit_date_mode(CommitDateMode::author_date); },
      [](SettingsStore& s) { return s.set_push_follow_tags(false); },
      [](SettingsStore& s) { return s.set_default_clone_dir(""); },
      [](SettingsStore& s) { return s.set_enable_local_copy(false); },
      [](SettingsStore& s) { return s.set_try_platform_first(true); },
      [](SettingsStore& s) { return s.set_git_executable_path(""); },
      [](SettingsStore& s) { return s.set_linux_graphics_mode(LinuxGraphicsMode::automatic); },
      [](SettingsStore& s) { return s.set_repo_open_behaviour(RepoOpenBehaviour::ask); },
      [](SettingsStore& s) { return s.set_auto_install_updates(false); },
      [](SettingsStore& s) { return s.set_commit_primary_action(CommitPrimaryAction::commit); },
      [](SettingsStore& s) { return s.set_linux_terminal_emulator(std::string(default_linux_terminal_id)); },
      [](SettingsStore& s) { return s.set_persistent_error_toasts(false); },
      [](SettingsStore& s) { return s.set_error_toast_clear_delay_ms(8000); },
      [](SettingsStore& s) { return s.set_auto_fetch_interval_minutes(0); },
      [](SettingsStore& s) { return s.set_linux_terminal_custom_command(""); },
      [](SettingsStore& s) { return s.set_auto_check_for_updates_on_launch(true); },
      [](SettingsStore& s) { return s.set_commit_message_recommended_length(72); },
      [](SettingsStore& s) { return s.set_gpg_keyserver_verification_enabled(false); },
  };
  for (std::size_t i = 0; i < std::size(setters); ++i) {
    // Without the removal, the file left by the previous round would satisfy the existence check
    // even if this setter skipped its save because the value was the same.
    fs::remove(config());
    // Comparing the whole result, not its content, makes a refused save fail here without
    // dereferencing it.
    EXPECT_EQ(setters[i](store_), SavedSettings{Settings{}}) << "setter " << i;
    EXPECT_TRUE(fs::exists(config())) << "setter " << i << " did not save";
  }
}

// These values look doubtful but are kept as given: widths of 0, a feed address with spaces around
// it, an unknown terminal name and a length of 0. Only the scale, the delay and the fetch interval
// are corrected in the test above.
TEST_F(SettingsSetters, EachSetterChangesItsOwnFieldAsGiven) {
  Settings expected;
  expected.theme_mode = ThemeMode::dark;
  expected.left_pane_width = 0;
  expected.right_pane_width = 0;
  expected.update_endpoint = "  https://example.test/feed.json ";
  expected.linux_terminal_emulator = "not-a-terminal";
  expected.commit_message_recommended_length = 0;
  expected.repo_open_behaviour = RepoOpenBehaviour::new_window;
  // The results of these calls are not looked at one by one; a change that got lost would show in
  // the full comparison with the last setter's record.
  store_.set_theme_mode(ThemeMode::dark);
  store_.set_panel_layout(0, 0);
  store_.set_update_endpoint(expected.update_endpoint);
  store_.set_linux_terminal_emulator(expected.linux_terminal_emulator);
  store_.set_commit_message_recommended_length(0);
  EXPECT_EQ(store_.set_repo_open_behaviour(RepoOpenBehaviour::new_window), SavedSettings{expected});
  EXPECT_EQ(file_settings(), expected);
}

// The setting keeps the user's text with its outer spaces and quotes, while the runner gets the
// bare path. The space inside the program's name also shows that the path is used whole and not
// split into words.
TEST_F(SettingsSetters, TheGitProgramTakesTheUnquotedPathWhileTheSettingKeepsTheText) {
  const fs::path program = fixture_.root() / "bin" / "git wrapper";
  fs::create_directories(program.parent_path());
  // The script ignores its arguments and prints one word, so that word in the output proves which
  // program ran. The temporary stream closes at the end of the statement, so the script is
  // complete before it is started.
  std::ofstream(program) << "#!/bin/sh\necho wrapped\n";
  // Includes the execute permission, without which the script could not be started as a program.
  fs::permissions(program, fs::perms::owner_all);
  const std::string text = "  \"" + program.string() + "\"  ";

  EXPECT_EQ(store_.set_git_executable_path(text)->git_executable_path, text);
  auto output = git::run_git({.kind = git::GitRunKind::requested, .arguments = {"version"}});
  ASSERT_TRUE(output) << git::display_text(output.error());
  // The newline that echo prints is not part of the output run_git returns.
  EXPECT_EQ(*output, "wrapped");
}

// A save that is refused (a full disk, a file that cannot be parsed) is the setter's answer, and
// the settings in force stay those the file holds: nothing the window reads says otherwise.
TEST_F(SettingsSetters, AnUnparsableFileIsLeftAloneAndTheSetterSaysSoWithoutChangingTheSettings) {
  // The quote is never closed, so the text fails as TOML and not merely as a setting with a wrong
  // value.
  const std::string broken = "themeMode = 'Dark\n";
  std::ofstream(config(), std::ios::binary) << broken;
  // The file was changed behind the store's back; the reload makes the store meet the damage
  // before the settings are noted for comparison.
  store_.initialise_config(config());
  const Settings before = store_.get_settings();

  const auto saved = store_.set_theme_mode(ThemeMode::light);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Failed to parse config.toml: ")) << saved.error();
  EXPECT_EQ(store_.get_settings(), before);
  EXPECT_EQ(file_text(), broken);
  // Saving without a change must be refused for the same reason as the setter, so both error texts
  // are compared in full.
  const auto persisted = store_.persist_settings();
  ASSERT_FALSE(persisted);
  EXPECT_EQ(persisted.error(), saved.error());
}

TEST_F(SettingsSetters, ASaveThatCannotBeWrittenLeavesTheStoredSettingsInForce) {
  // A value other than the default goes into the first file, so the later comparisons can tell
  // settings that were kept from settings reset to the defaults.
  ASSERT_TRUE(store_.set_theme_mode(ThemeMode::dark));
  const Settings stored = store_.get_settings();
  const std::string stored_text = file_text();
  // The file's folder cannot take the new file: it is a file itself.
  const fs::path blocked = fixture_.root() / "blocked";
  std::ofstream(blocked) << "";
  // Only the store's path moves. The new place cannot be read either, so the settings loaded
  // earlier stay in force, as the comparison with stored confirms.
  store_.initialise_config(blocked / "config.toml");

  // The Git program is in the list because its setter also reaches outside the store, through the
  // callback.
  const std::vector<std::pair<const char*, std::function<SavedSettings()>>> setters = {
      {"theme", [&] { return store_.set_theme_mode(ThemeMode::light); }},
      {"panel layout", [&] { return store_.set_panel_layout(111, 222); }},
      {"git program", [&] { return store_.set_git_executable_path("/opt/other/git"); }},
      {"AI prompt", [&] { return store_.set_ai_commit_message_prompt("Write it short."); }},
  };
  for (const auto& [name, setter] : setters) {
    const auto saved = setter();
    EXPECT_FALSE(saved) << name;
    EXPECT_EQ(store_.get_settings(), stored) << name;
  }
  // The callback must not see a path whose save was refused, or the runner would use a program the
  // settings do not name.
  EXPECT_NE(git::configured_git_executable_path(), "/opt/other/git");
  // file_text() still reads the first path, so this shows that no refused change was written back
  // there.
  EXPECT_EQ(file_text(), stored_text);
}

// Two instances of one user, one change at a time in turn: neither's save takes back the other's,
// and each, once it hears of the other's save (a reload, as the announcement makes one), holds all.
TEST_F(SettingsSetters, TwoInstancesChangingInTurnEndWithEveryChangeInTheFileAndInBoth) {
  SettingsStore& first = store_;
  SettingsStore second{git::set_configured_git_executable_path};
  second.initialise_config(config());

  ASSERT_TRUE(first.set_commit_message_recommended_length(50));
  ASSERT_TRUE(second.set_wrap_diff_lines(true));
  ASSERT_TRUE(first.set_row_striping(RowStriping::strong));
  ASSERT_TRUE(second.set_panel_layout(333, 444));
  // The first store has not reloaded, yet its returned record must hold the second's wrapped lines
  // and the widths 333 and 444. A save therefore has to start from what the file holds, not from
  // the store's own memory.
  const SavedSettings last = first.set_ui_text_scale(1.2);
  ASSERT_TRUE(last) << last.error();
  // The second store last saved before the scale became 1.2, so without this reload its copy would
  // lack that one change.
  second.initialise_config(config());

  Settings expected;
  expected.commit_message_recommended_length = 50;
  expected.wrap_diff_lines = true;
  expected.row_striping = RowStriping::strong;
  expected.left_pane_width = 333;
  expected.right_pane_width = 444;
  expected.ui_text_scale = 1.2;
  EXPECT_EQ(file_settings(), expected);
  EXPECT_EQ(*last, expected);
  EXPECT_EQ(first.get_settings(), expected);
  EXPECT_EQ(second.get_settings(), expected);
}

// Each text setting takes a text as long as its field allows, and refuses a longer one with a
// message that says which and by how much, saving nothing.
TEST_F(SettingsSetters, ATextLongerThanItsFieldIsRefusedAndNothingIsSaved) {
  struct Case {
    // Also the start of the expected message: for the terminal, 257 bytes give "The terminal is
    // too long: 257 bytes, at most 256."
    const char* label;
    std::size_t limit;
    std::function<SavedSettings(SettingsStore&, std::string)> set;
  };
  const Case cases[] = {
      {"The clone folder", 4096, [](SettingsStore& s, std::string v) { return s.set_default_clone_dir(std::move(v)); }},
      {"The Git program path", 4096,
       [](SettingsStore& s, std::string v) { return s.set_git_executable_path(std::move(v)); }},
      {"The update feed address", 8192,
       [](SettingsStore& s, std::string v) { return s.set_update_endpoint(std::move(v)); }},
      {"The terminal", 256,
       [](SettingsStore& s, std::string v) { return s.set_linux_terminal_emulator(std::move(v)); }},
      {"The custom terminal command", 32768,
       [](SettingsStore& s, std::string v) { return s.set_linux_terminal_custom_command(std::move(v)); }},
      {"The commit message instructions", 65536,
       [](SettingsStore& s, std::string v) { return s.set_ai_commit_message_prompt(std::move(v)); }},
      {"The conflict resolution instructions", 65536,
       [](SettingsStore& s, std::string v) { return s.set_ai_conflict_resolution_prompt(std::move(v)); }},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, because the accepted text at the end of the previous one has
    // changed both the record and the file.
    const Settings before = store_.get_settings();
    const std::string text_before = file_text();
    const SavedSettings refused = c.set(store_, std::string(c.limit + 1, 'a'));
    ASSERT_FALSE(refused) << c.label;
    EXPECT_EQ(refused.error(), std::string(c.label) + " is too long: " + std::to_string(c.limit + 1) +
                                   " bytes, at most " + std::to_string(c.limit) + ".");
    EXPECT_EQ(store_.get_settings(), before) << c.label;
    EXPECT_EQ(file_text(), text_before) << c.label;
    // The limit itself is allowed; only one byte more is refused.
    EXPECT_TRUE(c.set(store_, std::string(c.limit, 'a'))) << c.label;
  }
  // The clone folder was saved first, so finding it whole shows that the six longest texts saved
  // after it did not disturb it.
  EXPECT_EQ(file_settings().default_clone_dir, std::string(4096, 'a'));
}

// A file that is there but whose values are not taken in is named for the user with the reason,
// and kept: saves leave what it holds as it is.
TEST_F(SettingsSetters, AFileWhoseValuesCannotBeReadIsNamedWithItsReasonAndKept) {
  struct Case {
    const char* name;
    std::string text;
    std::string reason;  // a part of it
    bool saves;          // a change is written into it, alone
  };
  // The long text is a comment behind a valid line, 23 bytes over the limit in all, so size is the
  // only reason to refuse it. The last text is well-formed TOML with one wrong value, which is why
  // a key can still be added to it.
  const Case cases[] = {
      {"longer than is read", "leftPaneWidth = 350\n# " + std::string(max_config_bytes, 'x') + "\n",
       "it is larger than 32 MiB", false},
      {"not TOML", "leftPaneWidth = 350\nthemeMode = 'Dark\n", "line 2", false},
      {"a value of the wrong kind", "leftPaneWidth = 350\nshowResultLog = \"yes\"\n", "`showResultLog` at line 2",
       true},
  };
  for (const Case& c : cases) {
    std::ofstream(config(), std::ios::binary | std::ios::trunc) << c.text;
    // A new store for each case has no earlier settings to keep, so an unread file must leave it
    // with the defaults.
    SettingsStore store;
    store.initialise_config(config());
    const std::optional<UnreadConfig> unread = store.unread_config();
    ASSERT_TRUE(unread) << c.name;
    EXPECT_EQ(unread->path, config().string()) << c.name;
    EXPECT_NE(unread->reason.find(c.reason), std::string::npos) << c.name << ": " << unread->reason;
    EXPECT_EQ(store.get_settings(), Settings{}) << c.name;

    // The result is dropped on purpose: what counts is that saving without a change does not
    // replace the user's text with the defaults.
    static_cast<void>(store.persist_settings());
    EXPECT_EQ(file_text(), c.text) << c.name << ": the defaults were written";
    // The file already says 350 for the left pane, so only the right width is new to it. In the
    // case that saves, the old text must stay in front and the new line come last.
    const SavedSettings saved = store.set_panel_layout(350, 444);
    EXPECT_EQ(saved.has_value(), c.saves) << c.name;
    if (c.saves) {
      EXPECT_TRUE(file_text().starts_with(c.text)) << c.name;
      EXPECT_TRUE(file_text().ends_with("rightPaneWidth = 444\n")) << c.name;
    } else {
      EXPECT_EQ(file_text(), c.text) << c.name;
    }
    // Saving a change does not cure the unread value, so the notice has to stay even after a
    // successful save.
    EXPECT_TRUE(store.unread_config()) << c.name;
  }
}

}  // namespace
}  // namespace pelmor::settings
