/*
 * Runs the settings commands and compares their answers with get_settings, with the config file
 * and with the avatar service that follows two of the settings. SettingsCommands installs an
 * announcer that only counts, which shows which setters announce a change. AnnouncedSettings
 * instead connects the announcer to a running InstanceCoordinator and enters other instances in
 * its registry file. A HoldingPeer plays such an instance: by keeping back its reply it shows that
 * the setter's answer waits for the broadcast while other calls go on.
 */
#include "commands/settings_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <string>

#include "avatar/avatar_service.h"
#include "command_harness.h"
#include "commands/theme_commands.h"
#include "coordinator/instance_coordinator.h"
#include "coordinator_fixture.h"
#include "git/service/git_service.h"
#include "settings/settings.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::json_quoted;

class SettingsCommands : public ::testing::Test {
 protected:
  SettingsCommands() {
    register_settings_commands(harness.registry);
    // Counts instead of telling other instances, so a test can check that a setter announced once
    // or not at all.
    harness.registry.set_settings_announcer([this] { ++announcements; });
  }

  // The stored value of `key` as get_settings answers it.
  json stored(const std::string& key) { return json::parse(harness.call("get_settings", json::object()).json).at(key); }

  test::GitFixture fixture;
  test::CommandHarness harness{fixture};
  // Atomic because the announcer may run on a thread other than the test's.
  std::atomic<int> announcements = 0;
};

TEST_F(SettingsCommands, SettersStoreTheNormalisedValueAndAnswerTheWholeRecord) {
  // Values outside the accepted ones are replaced, not refused. A text scale of 1.15 becomes 1.0
  // instead of the nearest step, an interval of 15 becomes 0, and a delay of 999 is raised to
  // 1000. The terminal id is trimmed and "Kitty" becomes "kitty", but "KITTY" stays as it is, so
  // this is no general lower-casing. The custom command keeps its blanks, and the unknown key
  // "other" is ignored.
  const struct {
    std::string command;
    json arguments;
    // Separate from the argument's name because the two can differ: set_backend_mode takes "mode"
    // and stores "backendMode".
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
    // The setter answers with the whole record, which must equal what a fresh read gives.
    EXPECT_EQ(json::parse(answer.json), json::parse(harness.call("get_settings", json::object()).json)) << c.command;
  }
  // Both widths are set in one call. Zero is allowed, and 4000000000 is above the signed 32-bit
  // maximum of 2147483647, so it would expose a signed field on the way.
  const auto both = harness.call("set_panel_layout", {{"leftPaneWidth", 0}, {"rightPaneWidth", 4000000000u}});
  EXPECT_EQ(json::parse(both.json).at("leftPaneWidth"), 0);
  EXPECT_EQ(json::parse(both.json).at("rightPaneWidth"), 4000000000u);

  // The next start reads what was written.
  settings::SettingsStore restarted;
  restarted.initialise_config(fixture.root() / "config" / "config.toml");
  // Compares every setting at once, so a value changed in memory but not written to the file fails
  // here.
  EXPECT_EQ(restarted.get_settings(), harness.app_state->settings()->get_settings());
}

TEST_F(SettingsCommands, BadArgumentsChangeNothing) {
  // Kept as text, so that any change to the record shows in the comparison at the end.
  const auto before = harness.call("get_settings", json::object()).json;
  // An array in place of the argument object counts as a missing key, while a key holding null is
  // present and has the wrong type. Names of enumeration values are matched by case, so
  // "CommitAndPush" is refused where "commitAndPush" is accepted.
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
      // Takes the argument's name from the payload, which works because the cases without a text
      // each have exactly one argument.
      const std::string prefix = "\"invalid args `" + c.arguments.begin().key() + "` for command `" + c.command + "`: ";
      EXPECT_TRUE(answer.json.starts_with(prefix)) << answer.json;
    } else {
      EXPECT_EQ(answer.json, json_quoted(c.text));
    }
  }
  // One comparison covers all the cases, including the panel layout whose left width was valid:
  // half a request must not be stored.
  EXPECT_EQ(harness.call("get_settings", json::object()).json, before);
  EXPECT_EQ(announcements, 0);
}

TEST_F(SettingsCommands, TheAiLimitAndPromptSettersNormaliseAndAnnounceNothing) {
  const std::string blank_prompt = " \n\t\r\n ";
  // Numbers out of range are moved to the nearest limit: 4 becomes 8, 2048 becomes 1024, 0 becomes
  // 1 and 70000 becomes 65536. Prompts are trimmed, and one that is blank is replaced by the
  // default prompt.
  const struct {
    std::string command;
    std::string key;
    json value;
    json stored;
  } cases[] = {
      {"set_ai_commit_context_limit_kib", "aiCommitContextLimitKib", 4, 8},
      {"set_ai_conflict_context_limit_kib", "aiConflictContextLimitKib", 2048, 1024},
      {"set_ai_commit_message_max_tokens", "aiCommitMessageMaxTokens", 0, 1},
      {"set_ai_conflict_resolution_max_tokens", "aiConflictResolutionMaxTokens", 70000, 65536},
      {"set_ai_commit_message_prompt", "aiCommitMessagePrompt", "  Be brief.\n", "Be brief."},
      {"set_ai_conflict_resolution_prompt", "aiConflictResolutionPrompt", blank_prompt,
       std::string(ai::default_conflict_resolution_prompt)},
  };
  // In the record these values sit under extensions.ai, where their keys lack the "ai" prefix of
  // the arguments.
  const std::map<std::string, std::string> stored_key = {
      {"aiCommitContextLimitKib", "commitContextLimitKib"},
      {"aiConflictContextLimitKib", "conflictContextLimitKib"},
      {"aiCommitMessageMaxTokens", "commitMessageMaxTokens"},
      {"aiConflictResolutionMaxTokens", "conflictResolutionMaxTokens"},
      {"aiCommitMessagePrompt", "commitMessagePrompt"},
      {"aiConflictResolutionPrompt", "conflictResolutionPrompt"},
  };
  for (const auto& c : cases) {
    const auto answer = harness.call(c.command, {{c.key, c.value}});
    ASSERT_TRUE(answer.ok) << c.command << " " << answer.json;
    EXPECT_EQ(json::parse(answer.json).at("extensions").at("ai").at(stored_key.at(c.key)), c.stored) << c.command;
    EXPECT_EQ(json::parse(answer.json), json::parse(harness.call("get_settings", json::object()).json));
  }
  EXPECT_EQ(announcements, 0);

  // Taken again here because the setters above have changed the record; the refusals below must
  // leave it as it is now.
  const auto before = harness.call("get_settings", json::object()).json;
  EXPECT_EQ(harness.call("set_ai_commit_context_limit_kib", json::object()).json,
            json_quoted("invalid args `aiCommitContextLimitKib` for command `set_ai_commit_context_limit_kib`: command "
                        "set_ai_commit_context_limit_kib missing required key aiCommitContextLimitKib"));
  // A limit must be written as a whole number: 5.0 is refused although its value is whole, whereas
  // the text scale accepts the integer 1.
  for (const json& refused : {json(5.0), json(-1), json(nullptr), json("8")}) {
    const auto answer = harness.call("set_ai_commit_context_limit_kib", {{"aiCommitContextLimitKib", refused}});
    EXPECT_FALSE(answer.ok) << refused;
    EXPECT_TRUE(
        answer.json.starts_with("\"invalid args `aiCommitContextLimitKib` for command "
                                "`set_ai_commit_context_limit_kib`: "))
        << answer.json;
  }
  EXPECT_EQ(harness.call("get_settings", json::object()).json, before);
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
    // Each case counts from zero, so an announcement in one cannot hide a missing one in the next.
    announcements = 0;
    EXPECT_TRUE(harness.call(c.command, c.arguments).ok);
    // The count can be read at once because the announcement is over before the setter answers.
    EXPECT_EQ(announcements, c.announced) << c.command;
  }
}

TEST_F(SettingsCommands, ConfigPathsAreTheFileAndItsFolderOrNullBeforeSetUp) {
  const fs::path file = fixture.root() / "config" / "config.toml";
  EXPECT_EQ(harness.call("get_config_file_path", json::object()).json, json_quoted(file.string()));
  EXPECT_EQ(harness.call("get_config_folder_path", json::object()).json, json_quoted(file.parent_path().string()));
  // The settings of a new GitService have not been given a config file, so both paths become null.
  harness.app_state->git = std::make_shared<git::GitService>();
  EXPECT_EQ(harness.call("get_config_file_path", json::object()).json, "null");
  EXPECT_EQ(harness.call("get_config_folder_path", json::object()).json, "null");
}

TEST_F(SettingsCommands, AvatarChoicesReachTheAvatarServiceWhichForgetsWhatItFoundOnlyOnARealChange) {
  const fs::path config = fixture.root() / "config" / "config.toml";
  avatar::AvatarService& avatars = *harness.app_state->avatar;
  const avatar::AvatarKey key{"ada@example.com", "/repos/one"};
  // The order of the cases matters: each starts from the choices the one before left. That is why
  // the first "Off" forgets the avatar and the second, which changes nothing, does not.
  const struct {
    std::string command;
    json arguments;
    std::string field;
    bool forgets;
  } cases[] = {
      // From the defaults: Libravatar, forges first.
      {"set_avatar_provider", {{"avatarProvider", "Libravatar"}}, "avatarProvider", false},
      {"set_try_platform_first", {{"tryPlatformFirst", true}}, "tryPlatformFirst", false},
      {"set_avatar_provider", {{"avatarProvider", "Off"}}, "avatarProvider", true},
      {"set_avatar_provider", {{"avatarProvider", "Off"}}, "avatarProvider", false},
      {"set_try_platform_first", {{"tryPlatformFirst", false}}, "tryPlatformFirst", true},
      {"set_avatar_provider", {{"avatarProvider", "Libravatar"}}, "avatarProvider", true},
      {"set_try_platform_first", {{"tryPlatformFirst", true}}, "tryPlatformFirst", true},
  };
  for (const auto& c : cases) {
    // Stored anew for each case, since the one before may have cleared it.
    avatars.remember(key, "data:image/png;base64,AA==");
    // With the file gone, the text checked below can only come from this call, which also shows
    // that a setter writes the file when the value stays the same.
    fs::remove(config);
    const auto answer = harness.call(c.command, c.arguments);
    ASSERT_TRUE(answer.ok) << c.command << " " << answer.json;
    const json reply = json::parse(answer.json);
    EXPECT_EQ(reply, json::parse(harness.call("get_settings", json::object()).json)) << c.command;
    EXPECT_EQ(reply.at(c.field), c.arguments.at(c.field)) << c.command;
    EXPECT_EQ(avatars.cached(key).has_value(), !c.forgets) << c.command << " " << c.arguments;
    // For a string and a boolean the JSON form is also the TOML form, as in avatarProvider = "Off"
    // or tryPlatformFirst = false, so dump() gives the expected line.
    EXPECT_TRUE(test::read_file_text(config).contains(c.field + " = " + c.arguments.at(c.field).dump()))
        << c.command << " " << c.arguments;
  }
  EXPECT_EQ(announcements, 0);

  // "Off" has no provider for every repository; "Libravatar" installs one.
  ASSERT_TRUE(harness.call("set_avatar_provider", {{"avatarProvider", "Off"}}).ok);
  EXPECT_EQ(avatars.generic_provider(), nullptr);
  ASSERT_TRUE(harness.call("set_avatar_provider", {{"avatarProvider", "Libravatar"}}).ok);
  EXPECT_NE(avatars.generic_provider(), nullptr);
}

TEST_F(SettingsCommands, RefusedAvatarChoicesChangeNeitherTheSettingsNorTheAvatarService) {
  const avatar::AvatarKey key{"ada@example.com", "/repos/one"};
  // Something to lose: if a refused call reached the service as a change, this entry would be
  // forgotten.
  harness.app_state->avatar->remember(key, "data:image/png;base64,AA==");
  const auto before = harness.call("get_settings", json::object()).json;
  // Nothing is converted to fit: "off" is not "Off", and neither 0 nor the string "false" passes
  // for a boolean.
  const struct {
    std::string command;
    json arguments;
    std::string text;
  } cases[] = {
      {"set_avatar_provider",
       {{"avatarProvider", "off"}},
       "invalid args `avatarProvider` for command `set_avatar_provider`: unknown variant `off`, expected `Off` or "
       "`Libravatar`"},
      {"set_avatar_provider",
       {{"avatarProvider", 1}},
       "invalid args `avatarProvider` for command `set_avatar_provider`: invalid type: integer `1`, expected "
       "string or map"},
      {"set_avatar_provider", json::object(),
       "invalid args `avatarProvider` for command `set_avatar_provider`: command set_avatar_provider missing "
       "required key avatarProvider"},
      {"set_try_platform_first",
       {{"tryPlatformFirst", 0}},
       "invalid args `tryPlatformFirst` for command `set_try_platform_first`: invalid type: integer `0`, expected a "
       "boolean"},
      {"set_try_platform_first",
       {{"tryPlatformFirst", "false"}},
       "invalid args `tryPlatformFirst` for command `set_try_platform_first`: invalid type: string \"false\", "
       "expected a boolean"},
  };
  for (const auto& c : cases) {
    const auto answer = harness.call(c.command, c.arguments);
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_EQ(answer.json, json_quoted(c.text)) << c.command << " " << c.arguments;
  }
  EXPECT_EQ(harness.call("get_settings", json::object()).json, before);
  // Libravatar and platform first are the defaults, so these lines show that no refused value got
  // through.
  EXPECT_EQ(harness.app_state->avatar->mode(), settings::AvatarProviderMode::libravatar);
  EXPECT_TRUE(harness.app_state->avatar->try_platform_first());
  EXPECT_TRUE(harness.app_state->avatar->cached(key));
  EXPECT_EQ(announcements, 0);
}

TEST_F(SettingsCommands, AtStartTheAvatarServiceTakesTheStoredChoices) {
  // Both values differ from the defaults, so the checks below pass only if the new state really
  // read them from the file.
  ASSERT_TRUE(harness.call("set_avatar_provider", {{"avatarProvider", "Off"}}).ok);
  ASSERT_TRUE(harness.call("set_try_platform_first", {{"tryPlatformFirst", false}}).ok);
  // A second state beside the harness's own; the two share nothing here but the config file.
  AppState restarted;
  restarted.settings()->initialise_config(fixture.root() / "config" / "config.toml");
  // Has to follow initialise_config, because it hands the loaded choices on to the avatar service.
  apply_avatar_settings(restarted);
  EXPECT_EQ(restarted.avatar->mode(), settings::AvatarProviderMode::off);
  EXPECT_EQ(restarted.avatar->generic_provider(), nullptr);
  EXPECT_FALSE(restarted.avatar->try_platform_first());
}

// A live other instance that takes one message and holds its reply until the test releases it.
class HoldingPeer {
 public:
  // The thread is started in the constructor's body, when the members it uses have all been built.
  // It takes a single connection, passes on the request, waits for release() and only then
  // replies.
  HoldingPeer() {
    served_ = std::async(std::launch::async, [this] {
      auto connection = peer_.accept(std::chrono::seconds(30));
      if (!connection.is_open()) {
        // Fulfils the promise on this path too, so that a test waiting for the request gets a
        // value it can compare instead of waiting on.
        received_.set_value("no connection");
        return;
      }
      // One deadline for reading the request and sending the reply; the time the reply is held
      // counts towards it.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      received_.set_value(
          coordinator::receive_message(connection, 1 << 16, deadline, coordinator::message_complete).bytes);
      // A promise gives out its future only once, which is enough because this thread serves one
      // connection.
      release_.get_future().wait();
      (void)coordinator::send_all(connection, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
                                  deadline);
      coordinator::finish_connection(connection, deadline);
    });
  }
  // Releases before it waits: a thread still holding its reply would otherwise never finish. If
  // nobody has connected, the wait lasts until accept gives up after its 30 seconds.
  ~HoldingPeer() {
    release();
    served_.wait();
  }

  std::uint16_t port() const { return peer_.port(); }
  // The request as it arrived.
  std::future<std::string>& received() { return received_future_; }
  // Can be called repeatedly, as when a test releases and the destructor does so again: only the
  // first call sets the promise, since a second set_value would throw.
  void release() {
    if (!released_.exchange(true)) release_.set_value();
  }

 private:
  test::RawPeer peer_;
  std::promise<std::string> received_;
  // Must be declared after received_, from which it is taken. Its value can be fetched with get()
  // only once.
  std::future<std::string> received_future_ = received_.get_future();
  std::promise<void> release_;
  std::atomic<bool> released_ = false;
  std::future<void> served_;
};

// The registry's announcer as the program has it: this instance's coordinator tells the others.
class AnnouncedSettings : public ::testing::Test {
 protected:
  // Registers the theme commands as well, because set_theme_mode is announced like the shared
  // settings. The coordinator has to be running before the announcer that uses it is installed.
  AnnouncedSettings() {
    register_settings_commands(harness.registry);
    register_theme_commands(harness.registry);
    auto prepared = coordinator::InstanceCoordinator::prepare({.config_folder = folder.path()});
    EXPECT_TRUE(prepared) << prepared.error();
    coordinator = std::move(*prepared);
    auto started = coordinator->start();
    EXPECT_TRUE(started) << started.error();
    harness.registry.set_settings_announcer([this] { coordinator->broadcast_settings_updated(); });
  }

  // Adds another process to the registry file in the coordinator's own folder. An id that is
  // already there is overwritten, so a loop can enter "1-live" again with the port of its new
  // peer.
  void enter(const std::string& id, std::uint16_t port, std::uint64_t last_seen) {
    ASSERT_TRUE(coordinator::update_registry(folder.path() / "instance-registry.json",
                                             [&](coordinator::InstanceRegistry& registry) {
                                               registry.instances[id] = test::other_process(id, last_seen, port);
                                             }));
  }

  test::GitFixture fixture;
  test::CommandHarness harness{fixture};
  test::TemporaryFolder folder;
  // Declared last and so destroyed first, while the folder with its registry file still exists.
  std::unique_ptr<coordinator::InstanceCoordinator> coordinator;
};

TEST_F(AnnouncedSettings, ThePageHasTheAnswerOnlyAfterEveryLiveInstanceWasToldWhileOtherCallsGoOn) {
  const struct {
    std::string command;
    json arguments;
  } cases[] = {
      {"set_repo_open_behaviour", {{"repoOpenBehaviour", "NewWindow"}}},
      {"set_enable_local_copy", {{"enableLocalCopy", true}}},
      {"set_ui_text_scale", {{"uiTextScale", 1.2}}},
      {"set_theme_mode", {{"themeMode", "Dark"}}},
  };
  for (const auto& c : cases) {
    // A new peer for each case, since one serves a single connection.
    HoldingPeer live;
    // It listens although its entry will be stale, so a message sent to it by mistake would be
    // noticed.
    test::RawPeer gone;
    const std::uint64_t now = coordinator::unix_time_ms();
    enter("1-live", live.port(), now);
    enter("1-gone", gone.port(), now - 91'000);  // last seen over 90 s ago

    // start gives back a future without waiting for the answer; the test needs this because the
    // answer cannot come until it releases the peer.
    auto answer = harness.start(c.command, c.arguments);
    // Once the request has arrived the broadcast is known to be under way. Without this step, an
    // answer still missing below might only mean that the command had not got that far.
    ASSERT_EQ(live.received().wait_for(std::chrono::seconds(30)), std::future_status::ready) << c.command;
    EXPECT_TRUE(live.received().get().contains(R"("kind":"settingsUpdated")")) << c.command;
    // A wait of zero seconds only asks: timeout means there is no answer yet.
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << c.command;
    // The main thread is free meanwhile: a synchronous call answers at once, with the change in it.
    auto settings = harness.start("get_settings", json::object());
    ASSERT_EQ(settings.wait_for(std::chrono::seconds(0)), std::future_status::ready) << c.command;
    // Works for all the cases because each has one argument whose name is also the key in the
    // record.
    EXPECT_EQ(json::parse(settings.get().json).at(c.arguments.begin().key()), c.arguments.begin().value());
    // Asked a second time, to show that the synchronous call did not let the held answer through.
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << c.command;

    // Must come before the wait below, which would otherwise run out its 30 seconds.
    live.release();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << c.command;
    const auto answered = answer.get();
    EXPECT_TRUE(answered.ok) << answered.json;
    EXPECT_EQ(json::parse(answered.json).at(c.arguments.begin().key()), c.arguments.begin().value());
    // Every send is over once the page has its answer: one to the stale entry would be waiting.
    EXPECT_FALSE(gone.accept(std::chrono::milliseconds(0)).is_open()) << c.command;
  }
}

TEST_F(AnnouncedSettings, AnInstanceThatCannotBeReachedIsPassedOver) {
  std::uint16_t closed_port = 0;
  {
    // Lives only to obtain a port; at the end of the block its socket is closed, and a connection
    // to that port should be refused.
    test::RawPeer closed;  // nobody listens there any more
    closed_port = closed.port();
  }
  HoldingPeer live;
  // Released beforehand, so the peer replies as soon as it has the request. The call below waits
  // for its answer on this thread, so nothing could release the peer later.
  live.release();
  const std::uint64_t now = coordinator::unix_time_ms();
  // Entered as just seen, so it is not passed over for its age and the failed connection is really
  // tried.
  enter("1-closed", closed_port, now);
  enter("1-live", live.port(), now);
  const auto answer = harness.call("set_enable_local_copy", {{"enableLocalCopy", true}});
  EXPECT_TRUE(answer.ok) << answer.json;
  // No waiting needed: the setter has answered, so the live instance must already have had its
  // message.
  ASSERT_EQ(live.received().wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_TRUE(live.received().get().contains(R"("kind":"settingsUpdated")"));
}

TEST_F(AnnouncedSettings, TheOtherSettersTellNobody) {
  // Nothing accepts on this peer during the loop, so a message sent by any of the setters would
  // leave a connection waiting for the check at the end.
  test::RawPeer live;
  enter("1-live", live.port(), coordinator::unix_time_ms());
  for (const auto& [command, arguments] : {std::pair{"set_backend_mode", json{{"mode", "GitCliOnly"}}},
                                           std::pair{"set_try_platform_first", json{{"tryPlatformFirst", false}}},
                                           std::pair{"set_avatar_provider", json{{"avatarProvider", "Off"}}}}) {
    // Answered from the command pool, where the save runs, with no word to the live instance.
    auto answer = harness.start(command, arguments);
    // Each answer is awaited before the next call, so all three commands are finished when the
    // peer is checked.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << command;
    EXPECT_TRUE(answer.get().ok) << command;
  }
  // Zero time is enough because a broadcast ends before its setter answers; a connection would
  // already be waiting here.
  EXPECT_FALSE(live.accept(std::chrono::milliseconds(0)).is_open());
}

}  // namespace
}  // namespace pelmor::commands
