#pragma once
// The user's settings: the record in force, loaded once from the configuration file and written
// back after every change. Any thread may call any method at any time; no lock is held while the
// configuration file is read or written.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "settings/settings_enumerations.h"
#include "support/record_description.h"

// Only declared: a caller that reads or changes the settings includes settings/settings.h (and the
// AI records' headers) itself, and the others do not read the configuration file's codecs.
namespace pelmor::ai {
struct AiEffortCapability;
struct AiProfile;
struct AiRepositoryPolicy;
struct AiUsageRecord;
}  // namespace pelmor::ai

namespace pelmor::settings {

struct Settings;

// The settings after a change, or why they could not be saved.
using SavedSettings = std::expected<Settings, std::string>;

// The configuration file whose values could not be taken in, and why, in words for the user.
struct UnreadConfig {
  std::string path;
  std::string reason;
};

constexpr auto json_description(std::type_identity<UnreadConfig>) {
  using R = UnreadConfig;
  using support::field;
  return support::record<R>("UnreadConfig", field("path", &R::path), field("reason", &R::reason));
}

class SettingsStore {
 public:
  // Told the git program setting each time the one in force changes (a load, a setter, another
  // instance's save taken in), so that the program git runs with follows it; the store itself
  // starts nothing.
  using GitProgramChanged = std::function<void(std::string_view)>;

  explicit SettingsStore(GitProgramChanged git_program_changed = {});
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Loads the settings from `path` (config.toml), migrating or creating files as needed. Called
  // again, it reloads the file; when the file's values cannot be read then, the settings in memory
  // stay.
  void initialise_config(const std::filesystem::path& path);

  // A copy of the settings; the defaults until initialise_config has run.
  Settings get_settings() const;
  // The one value every routed read asks for, without copying the record.
  BackendMode backend_mode() const;
  // Writes the settings to the configuration file; while its values are unread, nothing of them.
  std::expected<void, std::string> persist_settings() const;
  // Set while the file is there but its values could not be read: the settings in force are then
  // the defaults, and saves leave the user's values in the file as they are.
  std::optional<UnreadConfig> unread_config() const;

  std::optional<std::string> get_config_file_path() const;
  std::optional<std::string> get_config_folder_path() const;

  // Each setter stores its value (normalised where noted), writes what it changed onto what the
  // file holds and returns the settings then in force, the file's changes by other instances
  // taken in; or the reason the save failed: the settings in force then stay as they were. A text
  // longer than its field allows (settings_limits.h) is refused and nothing is saved.
  SavedSettings set_theme_mode(ThemeMode value);
  SavedSettings set_backend_mode(BackendMode value);
  SavedSettings set_panel_layout(std::uint32_t left, std::uint32_t right);
  SavedSettings set_row_striping(RowStriping value);
  SavedSettings set_ui_text_scale(double value);  // one of the offered scales, else 1.0
  SavedSettings set_confirm_revert(bool value);
  SavedSettings set_avatar_provider(AvatarProviderMode value);
  SavedSettings set_show_result_log(bool value);
  SavedSettings set_update_endpoint(std::string value);
  SavedSettings set_wrap_diff_lines(bool value);
  SavedSettings set_commit_date_mode(CommitDateMode value);
  SavedSettings set_push_follow_tags(bool value);
  SavedSettings set_default_clone_dir(std::string value);
  SavedSettings set_enable_local_copy(bool value);
  SavedSettings set_try_platform_first(bool value);
  SavedSettings set_git_executable_path(std::string value);  // also the git program from now on
  SavedSettings set_linux_graphics_mode(LinuxGraphicsMode value);
  SavedSettings set_repo_open_behaviour(RepoOpenBehaviour value);
  SavedSettings set_auto_install_updates(bool value);
  SavedSettings set_commit_primary_action(CommitPrimaryAction value);
  SavedSettings set_linux_terminal_emulator(std::string value);
  SavedSettings set_persistent_error_toasts(bool value);
  SavedSettings set_error_toast_clear_delay_ms(std::uint32_t value);   // at least 1000
  SavedSettings set_auto_fetch_interval_minutes(std::uint32_t value);  // one of 0, 5, 10, 30, 60, else 0
  SavedSettings set_linux_terminal_custom_command(std::string value);
  SavedSettings set_auto_check_for_updates_on_launch(bool value);
  SavedSettings set_commit_message_recommended_length(std::uint32_t value);
  SavedSettings set_gpg_keyserver_verification_enabled(bool value);

  // The AI setters follow the same pattern.
  SavedSettings set_ai_commit_message_prompt(std::string value);       // trimmed; blank → the default
  SavedSettings set_ai_conflict_resolution_prompt(std::string value);  // trimmed; blank → the default
  SavedSettings set_ai_commit_context_limit_kib(std::uint32_t value);  // 8 to 1024
  SavedSettings set_ai_conflict_context_limit_kib(std::uint32_t value);
  SavedSettings set_ai_commit_message_max_tokens(std::uint32_t value);  // 1 to 65536
  SavedSettings set_ai_conflict_resolution_max_tokens(std::uint32_t value);
  // Of the first profile with the id that is not a disconnected ChatGPT one; the file is written
  // even when none is.
  SavedSettings set_ai_effort_capability(const std::string& profile_id, ai::AiEffortCapability capability);

  // The AI store operations are transactions: the change is made on a copy, the copy is written
  // while the settings stay locked, and it becomes the settings only when the write succeeded.
  // A failure leaves memory and file as they were.
  //
  // Appends to the 30-day usage history of at most 1000 records; a failure is dropped, so that
  // no AI run fails for its record.
  void record_ai_usage(ai::AiUsageRecord record);
  // Stores the profile (replacing the one with its id, else appended) and selects it. The ChatGPT
  // account link is never taken from the caller: it stays that of the stored ChatGPT profile.
  SavedSettings save_ai_profile(bool enabled, ai::AiProfile profile);
  SavedSettings delete_ai_profile(const std::string& profile_id);
  SavedSettings clear_ai_usage_history();
  SavedSettings set_ai_privacy_settings(bool include_commit_history, std::vector<std::string> global_exclusions);
  SavedSettings set_ai_repository_policy(const std::string& repository_key, ai::AiRepositoryPolicy policy);
  SavedSettings grant_ai_destination_consent(const std::string& destination);
  // "profileNotFound" when no ChatGPT profile has the id (the file is still written).
  SavedSettings disconnect_ai_profile_chatgpt(const std::string& profile_id);
  // Links the account only while the profile's link is still the expected one, else
  // "operationCancelled" and nothing changes. A different account empties the models.
  SavedSettings set_ai_profile_chatgpt_account(const std::string& profile_id, const std::string& account_id,
                                               const std::optional<std::string>& expected_account_id,
                                               bool expected_disconnected);
  SavedSettings remove_structured_output_mode(const std::string& key);
  SavedSettings update_structured_output_modes(std::map<std::string, std::string> modes);

 private:
  // Applies `change` to a copy of the record and writes the fields it changed; the result is put
  // in force only when the write succeeded. Saves run one at a time, outside the settings lock.
  SavedSettings update_settings(const std::function<void(Settings&)>& change);
  // The same for the AI settings alone, which change nothing before the file is known.
  template <class Change>
  SavedSettings transact_ai_settings(Change&& change);
  void git_program_changed(std::string_view program) const;

  GitProgramChanged git_program_changed_;

  // Held through a whole save, so that each starts from what the one before it put in force.
  // Readers never wait for it: the settings lock is taken only to copy and to store.
  mutable std::mutex save_mutex_;
  mutable std::shared_mutex settings_mutex_;
  // Never empty; behind a pointer so that this header only declares the record.
  std::unique_ptr<Settings> settings_;
  // Set while the file's values could not be read: the reason, for the user.
  std::optional<std::string> unread_reason_;
  // The file's text as this process last loaded or saved it.
  mutable std::optional<std::size_t> config_seen_;

  mutable std::shared_mutex config_path_mutex_;
  std::optional<std::filesystem::path> config_path_;
};

}  // namespace pelmor::settings
