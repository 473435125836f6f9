#include "commands/settings_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "command_harness.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::json_quoted;

class SettingsCommands : public ::testing::Test {
 protected:
  SettingsCommands() {
    register_settings_commands(harness.registry);
    harness.registry.set_settings_announcer([this] { ++announcements; });
  }

  // The stored value of `key` as get_settings answers it.
  json stored(const std::string& key) { return json::parse(harness.call("get_settings", json::object()).json).at(key); }

  test::GitFixture fixture;
  test::CommandHarness harness{fixture};
  std::atomic<int> announcements = 0;
};

TEST_F(SettingsCommands, SettersStoreTheNormalisedValueAndAnswerTheWholeRecord) {
  const struct {
    std::string command;
    json arguments;
    std::string key;
    json value;
  } cases[] = {
      {"set_ui_text_scale", {{"uiTextScale", 1.2}}, "uiTextScale", 1.2},
      {"set_ui_text_scale", {{"uiTextScale", 1.15}}, "uiTextScale", 1.0},
      {"set_ui_text_scale", {{"uiTextScale", 1.3000001}}, "uiTextScale", 1.0},
      {"set_ui_text_scale", {{"uiTextScale", 1}}, "uiTextScale", 1.0},
      {"set_auto_fetch_interval_minutes", {{"autoFetchIntervalMinutes", 60}}, "autoFetchIntervalMinutes", 60},
      {"set_auto_fetch_interval_minutes", {{"autoFetchIntervalMinutes", 15}}, "autoFetchIntervalMinutes", 0},
      {"set_error_toast_clear_delay_ms", {{"errorToastClearDelayMs", 999}}, "errorToastClearDelayMs", 1000},
      {"set_error_toast_clear_delay_ms", {{"errorToastClearDelayMs", 1001}}, "errorToastClearDelayMs", 1001},
      {"set_linux_terminal_emulator", {{"linuxTerminalEmulator", "  Kitty "}}, "linuxTerminalEmulator", "kitty"},
      {"set_linux_terminal_emulator", {{"linuxTerminalEmulator", ""}}, "linuxTerminalEmulator", "auto"},
      {"set_linux_terminal_emulator", {{"linuxTerminalEmulator", "WezTerm"}}, "linuxTerminalEmulator", "wezterm"},
      {"set_linux_terminal_emulator", {{"linuxTerminalEmulator", "KITTY"}}, "linuxTerminalEmulator", "KITTY"},
      {"set_linux_terminal_custom_command",
       {{"linuxTerminalCustomCommand", " x "}},
       "linuxTerminalCustomCommand",
       " x "},
      {"set_default_clone_dir", {{"defaultCloneDir", ""}}, "defaultCloneDir", ""},
      {"set_commit_primary_action", {{"commitPrimaryAction", "commitAndPush"}}, "commitPrimaryAction", "commitAndPush"},
      {"set_backend_mode", {{"mode", "GitCliOnly"}}, "backendMode", "GitCliOnly"},
      {"set_linux_graphics_mode", {{"mode", "Safe"}}, "linuxGraphicsMode", "Safe"},
      {"set_gpg_keyserver_verification_enabled", {{"enabled", true}}, "gpgKeyserverVerificationEnabled", true},
      {"set_repo_open_behaviour", {{"repoOpenBehaviour", "NewWindow"}}, "repoOpenBehaviour", "NewWindow"},
      {"set_row_striping", {{"rowStriping", "Strong"}}, "rowStriping", "Strong"},
      {"set_commit_date_mode", {{"commitDateMode", "CommitterDate"}}, "commitDateMode", "CommitterDate"},
      {"set_commit_message_recommended_length",
       {{"commitMessageRecommendedLength", 0}},
       "commitMessageRecommendedLength",
       0},
      {"set_confirm_revert", {{"confirmRevert", false}, {"other", 1}}, "confirmRevert", false},
  };
  for (const auto& c : cases) {
    const auto answer = harness.call(c.command, c.arguments);
    ASSERT_TRUE(answer.ok) << c.command << " " << answer.json;
    EXPECT_EQ(json::parse(answer.json).at(c.key), c.value) << c.command << " " << c.arguments;
    EXPECT_EQ(json::parse(answer.json), json::parse(harness.call("get_settings", json::object()).json)) << c.command;
  }
  const auto both = harness.call("set_panel_layout", {{"leftPaneWidth", 0}, {"rightPaneWidth", 4000000000u}});
  EXPECT_EQ(json::parse(both.json).at("leftPaneWidth"), 0);
  EXPECT_EQ(json::parse(both.json).at("rightPaneWidth"), 4000000000u);

  // The next start reads what was written.
  git::GitService restarted;
  restarted.initialise_config(fixture.root() / "config" / "config.toml");
  EXPECT_EQ(restarted.get_settings(), harness.app_state->git->get_settings());
}

TEST_F(SettingsCommands, BadArgumentsChangeNothing) {
  const auto before = harness.call("get_settings", json::object()).json;
  const struct {
    std::string command;
    json arguments;
    std::string text;  // empty: only the start is fixed
  } cases[] = {
      {"set_confirm_revert", json::object(),
       "invalid args `confirmRevert` for command `set_confirm_revert`: command set_confirm_revert missing required key "
       "confirmRevert"},
      {"set_confirm_revert", json::array({true}),
       "invalid args `confirmRevert` for command `set_confirm_revert`: command set_confirm_revert missing required key "
       "confirmRevert"},
      {"set_confirm_revert",
       {{"confirmRevert", nullptr}},
       "invalid args `confirmRevert` for command `set_confirm_revert`: invalid type: null, expected a boolean"},
      {"set_backend_mode",
       {{"backendMode", "GitCliOnly"}},
       "invalid args `mode` for command `set_backend_mode`: command set_backend_mode missing required key mode"},
      {"set_panel_layout",
       {{"leftPaneWidth", 10}},
       "invalid args `rightPaneWidth` for command `set_panel_layout`: command set_panel_layout missing required key "
       "rightPaneWidth"},
      {"set_ui_text_scale", {{"uiTextScale", "1.2"}}, ""},
      {"set_auto_fetch_interval_minutes", {{"autoFetchIntervalMinutes", -5}}, ""},
      {"set_auto_fetch_interval_minutes", {{"autoFetchIntervalMinutes", 2.5}}, ""},
      {"set_commit_primary_action", {{"commitPrimaryAction", "CommitAndPush"}}, ""},
  };
  for (const auto& c : cases) {
    const auto answer = harness.call(c.command, c.arguments);
    EXPECT_FALSE(answer.ok) << c.command;
    if (c.text.empty()) {
      const std::string prefix = "\"invalid args `" + c.arguments.begin().key() + "` for command `" + c.command + "`: ";
      EXPECT_TRUE(answer.json.starts_with(prefix)) << answer.json;
    } else {
      EXPECT_EQ(answer.json, json_quoted(c.text));
    }
  }
  EXPECT_EQ(harness.call("get_settings", json::object()).json, before);
  EXPECT_EQ(announcements, 0);
}

TEST_F(SettingsCommands, OnlyTheThreeSharedSettingsAreAnnounced) {
  const struct {
    std::string command;
    json arguments;
    int announced;
  } cases[] = {
      {"set_repo_open_behaviour", {{"repoOpenBehaviour", "Ask"}}, 1},
      {"set_enable_local_copy", {{"enableLocalCopy", true}}, 1},
      {"set_ui_text_scale", {{"uiTextScale", 1.1}}, 1},
      {"set_backend_mode", {{"mode", "Default"}}, 0},
      {"set_wrap_diff_lines", {{"wrapDiffLines", true}}, 0},
  };
  for (const auto& c : cases) {
    announcements = 0;
    EXPECT_TRUE(harness.call(c.command, c.arguments).ok);
    EXPECT_EQ(announcements, c.announced) << c.command;
  }
}

TEST_F(SettingsCommands, ConfigPathsAreTheFileAndItsFolderOrNullBeforeSetUp) {
  const fs::path file = fixture.root() / "config" / "config.toml";
  EXPECT_EQ(harness.call("get_config_file_path", json::object()).json, json_quoted(file.string()));
  EXPECT_EQ(harness.call("get_config_folder_path", json::object()).json, json_quoted(file.parent_path().string()));
  harness.app_state->git = std::make_shared<git::GitService>();
  EXPECT_EQ(harness.call("get_config_file_path", json::object()).json, "null");
  EXPECT_EQ(harness.call("get_config_folder_path", json::object()).json, "null");
}

TEST_F(SettingsCommands, SettersWithoutTheirServiceAreStillUnavailable) {
  for (const auto& [command, arguments] :
       {std::pair{"set_avatar_provider", json{{"avatarProvider", "Off"}}},
        std::pair{"set_try_platform_first", json{{"tryPlatformFirst", true}}},
        std::pair{"set_ai_commit_message_max_tokens", json{{"aiCommitMessageMaxTokens", 5}}}}) {
    EXPECT_EQ(harness.call(command, arguments).json,
              json_quoted("Command " + std::string(command) + " is not available yet"));
  }
}

}  // namespace
}  // namespace pelmor::commands
