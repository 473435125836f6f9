#pragma once
// Every user setting in one plain record. Fields 0 to 29 are the live settings: stored in the
// configuration file and sent whole to the pages as the reply of every settings command. The last
// eleven are the single AI configuration of earlier versions: read from older files so that the
// legacy migration can carry them into `extensions.ai`, and never written anywhere.
//
// The record is read by the configuration file's reader (settings_toml.h) and by the legacy JSON
// reader (legacy_config_json.h), both leniently: every key is optional and takes the default
// below, unknown keys are passed over, three fields are corrected on the way in, and a value of the
// wrong kind fails the whole read. A copy shares nothing with its original.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "build_settings.h"
#include "settings/ai/ai_extension_settings.h"
#include "settings/settings_enumerations.h"
#include "settings/terminal_id.h"
#include "support/json_record.h"

namespace pelmor::settings {

// The release manifest the update check reads unless the user names another.
inline constexpr std::string_view default_update_endpoint = build_settings::default_update_endpoint;

// The text scales the pages offer; anything else reads as 1.0.
double normalise_ui_text_scale(double scale);
// Error messages close after at least a second.
std::uint32_t normalise_error_toast_clear_delay_ms(std::uint32_t delay_ms);
// The intervals the pages offer; anything else turns automatic fetching off.
std::uint32_t normalise_auto_fetch_interval_minutes(std::uint32_t minutes);

// The defaults are those of a new installation.
struct Settings {
  BackendMode backend_mode = BackendMode::default_mode;
  bool show_result_log = false;  // the result log is open at launch
  ThemeMode theme_mode = ThemeMode::system;
  double ui_text_scale = 1.0;
  bool wrap_diff_lines = false;
  RowStriping row_striping = RowStriping::off;
  bool enable_local_copy = false;        // the local copy workflow is offered
  bool persistent_error_toasts = false;  // error messages stay until dismissed
  std::uint32_t error_toast_clear_delay_ms = 8000;
  std::uint32_t left_pane_width = 300;   // pixels
  std::uint32_t right_pane_width = 420;  // pixels
  bool confirm_revert = true;
  AvatarProviderMode avatar_provider = AvatarProviderMode::libravatar;
  bool try_platform_first = true;  // the hosting platform's avatar before the generic source
  std::string default_clone_dir;   // empty: the system default
  CommitDateMode commit_date_mode = CommitDateMode::author_date;
  CommitPrimaryAction commit_primary_action = CommitPrimaryAction::commit;
  std::uint32_t commit_message_recommended_length = 72;  // of the subject; 0: not checked
  bool push_follow_tags = false;
  std::uint32_t auto_fetch_interval_minutes = 0;  // while a repository window has the focus; 0: off
  bool auto_check_for_updates_on_launch = true;
  bool auto_install_updates = false;
  std::string update_endpoint{default_update_endpoint};
  LinuxGraphicsMode linux_graphics_mode = LinuxGraphicsMode::automatic;
  std::string linux_terminal_emulator{default_linux_terminal_id};
  std::string linux_terminal_custom_command;  // "{path}" stands for the repository's path
  RepoOpenBehaviour repo_open_behaviour = RepoOpenBehaviour::ask;
  std::string git_executable_path;                  // empty: looked up
  bool gpg_keyserver_verification_enabled = false;  // missing signer keys may come from key servers
  ai::ExtensionSettings extensions;

  // The legacy AI fields: set exactly when the file read held their key. Where one is unset, the
  // migration treats it as its old default: provider Disabled, texts empty, reasoning Automatic,
  // effort unknown.
  std::optional<ai::AiProvider> ai_provider;
  std::optional<std::string> ai_endpoint;
  std::optional<std::string> ai_model;
  std::optional<ai::AiReasoningPreference> ai_reasoning_preference;
  std::optional<ai::AiEffortCapability> ai_effort_capability;
  std::optional<std::uint32_t> ai_commit_context_limit_kib;
  std::optional<std::uint32_t> ai_conflict_context_limit_kib;
  std::optional<std::uint32_t> ai_commit_message_max_tokens;
  std::optional<std::uint32_t> ai_conflict_resolution_max_tokens;
  std::optional<std::string> ai_commit_message_prompt;
  std::optional<std::string> ai_conflict_resolution_prompt;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// `uiTextScale` takes any value: a number, or a text holding one; anything else is 1.0, and so is
// a number that is not one of the offered scales. It never fails, in TOML (settings_toml_codecs.h)
// either.
struct UiTextScaleCodec {
  static support::ReadResult read(const nlohmann::json& value, double& out);
  static void write(support::JsonWriter& writer, double value) { writer.floating(value); }
  static std::size_t size_hint(double) { return 24; }
};

using ErrorToastDelayCodec = support::NormalisedCodec<std::uint32_t, &normalise_error_toast_clear_delay_ms>;
using TerminalIdCodec = support::NormalisedCodec<std::string, &normalise_linux_terminal_id>;

constexpr auto json_description(std::type_identity<Settings>) {
  using R = Settings;
  using support::defaulted;
  using support::field;
  using support::PresenceCodec;
  constexpr support::FieldRules legacy{
      .read = support::ReadRule::defaulted, .write = support::WriteRule::never, .may_leave_off_array = true};
  constexpr support::FieldRules platform_first{
      .read = support::ReadRule::defaulted, .may_leave_off_array = true, .alias = "tryGithubFirst"};
  return support::record<R>(
      "Settings", field("backendMode", &R::backend_mode, defaulted),
      field("showResultLog", &R::show_result_log, defaulted), field("themeMode", &R::theme_mode, defaulted),
      field<UiTextScaleCodec>("uiTextScale", &R::ui_text_scale, defaulted),
      field("wrapDiffLines", &R::wrap_diff_lines, defaulted), field("rowStriping", &R::row_striping, defaulted),
      field("enableLocalCopy", &R::enable_local_copy, defaulted),
      field("persistentErrorToasts", &R::persistent_error_toasts, defaulted),
      field<ErrorToastDelayCodec>("errorToastClearDelayMs", &R::error_toast_clear_delay_ms, defaulted),
      field("leftPaneWidth", &R::left_pane_width, defaulted), field("rightPaneWidth", &R::right_pane_width, defaulted),
      field("confirmRevert", &R::confirm_revert, defaulted), field("avatarProvider", &R::avatar_provider, defaulted),
      field("tryPlatformFirst", &R::try_platform_first, platform_first),
      field("defaultCloneDir", &R::default_clone_dir, defaulted),
      field("commitDateMode", &R::commit_date_mode, defaulted),
      field("commitPrimaryAction", &R::commit_primary_action, defaulted),
      field("commitMessageRecommendedLength", &R::commit_message_recommended_length, defaulted),
      field("pushFollowTags", &R::push_follow_tags, defaulted),
      field("autoFetchIntervalMinutes", &R::auto_fetch_interval_minutes, defaulted),
      field("autoCheckForUpdatesOnLaunch", &R::auto_check_for_updates_on_launch, defaulted),
      field("autoInstallUpdates", &R::auto_install_updates, defaulted),
      field("updateEndpoint", &R::update_endpoint, defaulted),
      field("linuxGraphicsMode", &R::linux_graphics_mode, defaulted),
      field<TerminalIdCodec>("linuxTerminalEmulator", &R::linux_terminal_emulator, defaulted),
      field("linuxTerminalCustomCommand", &R::linux_terminal_custom_command, defaulted),
      field("repoOpenBehaviour", &R::repo_open_behaviour, defaulted),
      field("gitExecutablePath", &R::git_executable_path, defaulted),
      field("gpgKeyserverVerificationEnabled", &R::gpg_keyserver_verification_enabled, defaulted),
      field("extensions", &R::extensions, defaulted),
      field<PresenceCodec<ai::AiProvider>>("aiProvider", &R::ai_provider, legacy),
      field<PresenceCodec<std::string>>("aiEndpoint", &R::ai_endpoint, legacy),
      field<PresenceCodec<std::string>>("aiModel", &R::ai_model, legacy),
      field<PresenceCodec<ai::AiReasoningPreference>>("aiReasoningPreference", &R::ai_reasoning_preference, legacy),
      field<PresenceCodec<ai::AiEffortCapability>>("aiEffortCapability", &R::ai_effort_capability, legacy),
      field<PresenceCodec<std::uint32_t>>("aiCommitContextLimitKib", &R::ai_commit_context_limit_kib, legacy),
      field<PresenceCodec<std::uint32_t>>("aiConflictContextLimitKib", &R::ai_conflict_context_limit_kib, legacy),
      field<PresenceCodec<std::uint32_t>>("aiCommitMessageMaxTokens", &R::ai_commit_message_max_tokens, legacy),
      field<PresenceCodec<std::uint32_t>>("aiConflictResolutionMaxTokens", &R::ai_conflict_resolution_max_tokens,
                                          legacy),
      field<PresenceCodec<std::string>>("aiCommitMessagePrompt", &R::ai_commit_message_prompt, legacy),
      field<PresenceCodec<std::string>>("aiConflictResolutionPrompt", &R::ai_conflict_resolution_prompt, legacy));
}

}  // namespace pelmor::settings

// Written once, in settings.cpp, for every settings command's reply.
namespace pelmor::support {
extern template std::string write_json(const settings::Settings&);
}  // namespace pelmor::support
