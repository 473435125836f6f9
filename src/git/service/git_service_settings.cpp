// The settings store's methods, offered by the service for the callers that hold only the service.

#include <utility>

#include "git_service.h"
#include "settings/settings.h"

namespace pelmor::git {

// The methods of GitService here hand their arguments to settings_ and return its answer, without
// checking a value or taking a lock of their own. A rule on what a setting may hold therefore does
// not belong in these bodies.
void GitService::initialise_config(const std::filesystem::path& path) { settings_.initialise_config(path); }
// The record comes back by value, so a caller that keeps it does not see later changes and has to
// ask again.
settings::Settings GitService::get_settings() const { return settings_.get_settings(); }
// Success carries no value and failure carries a text, so a caller that drops the result loses the
// reason for a failed write.
std::expected<void, std::string> GitService::persist_settings() const { return settings_.persist_settings(); }
std::optional<settings::UnreadConfig> GitService::unread_config() const { return settings_.unread_config(); }
// An empty optional is passed through as it is, here and for the folder below, so callers must
// test for it before using the path.
std::optional<std::string> GitService::get_config_file_path() const { return settings_.get_config_file_path(); }
std::optional<std::string> GitService::get_config_folder_path() const { return settings_.get_config_folder_path(); }

// The store's reply is returned as it came, here and in the setters below, so the caller has to
// look at it to learn whether the change was saved.
settings::SavedSettings GitService::set_theme_mode(settings::ThemeMode value) {
  return settings_.set_theme_mode(value);
}
// active_read_handler asks the store for the mode on each call, so a new mode steers the reads
// that start after it. A read already running finishes on the handler it was given.
settings::SavedSettings GitService::set_backend_mode(settings::BackendMode value) {
  return settings_.set_backend_mode(value);
}
// Both widths travel in one call, so a caller moving one pane passes the current width of the
// other as well. They have the same type, so swapping them would compile: left comes first.
settings::SavedSettings GitService::set_panel_layout(std::uint32_t left, std::uint32_t right) {
  return settings_.set_panel_layout(left, right);
}
settings::SavedSettings GitService::set_row_striping(settings::RowStriping value) {
  return settings_.set_row_striping(value);
}
// No bounds are applied here: zero, a negative scale or NaN would be passed on as given.
settings::SavedSettings GitService::set_ui_text_scale(double value) { return settings_.set_ui_text_scale(value); }
settings::SavedSettings GitService::set_confirm_revert(bool value) { return settings_.set_confirm_revert(value); }
settings::SavedSettings GitService::set_avatar_provider(settings::AvatarProviderMode value) {
  return settings_.set_avatar_provider(value);
}
settings::SavedSettings GitService::set_show_result_log(bool value) { return settings_.set_show_result_log(value); }
// Text settings are taken by value and moved on, so a caller handing over a temporary causes no
// copy in this layer.
settings::SavedSettings GitService::set_update_endpoint(std::string value) {
  return settings_.set_update_endpoint(std::move(value));
}
settings::SavedSettings GitService::set_wrap_diff_lines(bool value) { return settings_.set_wrap_diff_lines(value); }
settings::SavedSettings GitService::set_commit_date_mode(settings::CommitDateMode value) {
  return settings_.set_commit_date_mode(value);
}
settings::SavedSettings GitService::set_push_follow_tags(bool value) { return settings_.set_push_follow_tags(value); }
settings::SavedSettings GitService::set_default_clone_dir(std::string value) {
  return settings_.set_default_clone_dir(std::move(value));
}
settings::SavedSettings GitService::set_enable_local_copy(bool value) { return settings_.set_enable_local_copy(value); }
settings::SavedSettings GitService::set_try_platform_first(bool value) {
  return settings_.set_try_platform_first(value);
}
// Reaches further than a stored text: the constructors built the store with
// set_configured_git_executable_path, which sets the program that git runs use.
settings::SavedSettings GitService::set_git_executable_path(std::string value) {
  return settings_.set_git_executable_path(std::move(value));
}
settings::SavedSettings GitService::set_linux_graphics_mode(settings::LinuxGraphicsMode value) {
  return settings_.set_linux_graphics_mode(value);
}
settings::SavedSettings GitService::set_repo_open_behaviour(settings::RepoOpenBehaviour value) {
  return settings_.set_repo_open_behaviour(value);
}
settings::SavedSettings GitService::set_auto_install_updates(bool value) {
  return settings_.set_auto_install_updates(value);
}
settings::SavedSettings GitService::set_commit_primary_action(settings::CommitPrimaryAction value) {
  return settings_.set_commit_primary_action(value);
}
settings::SavedSettings GitService::set_linux_terminal_emulator(std::string value) {
  return settings_.set_linux_terminal_emulator(std::move(value));
}
settings::SavedSettings GitService::set_persistent_error_toasts(bool value) {
  return settings_.set_persistent_error_toasts(value);
}
// The value is unsigned, so a negative number is converted before it arrives: -1 becomes
// 4294967295 milliseconds, not an error.
settings::SavedSettings GitService::set_error_toast_clear_delay_ms(std::uint32_t value) {
  return settings_.set_error_toast_clear_delay_ms(value);
}
// Counted in minutes, unlike the toast delay above, and no conversion is done: an hour is 60, not
// 3600000.
settings::SavedSettings GitService::set_auto_fetch_interval_minutes(std::uint32_t value) {
  return settings_.set_auto_fetch_interval_minutes(value);
}
settings::SavedSettings GitService::set_linux_terminal_custom_command(std::string value) {
  return settings_.set_linux_terminal_custom_command(std::move(value));
}
settings::SavedSettings GitService::set_auto_check_for_updates_on_launch(bool value) {
  return settings_.set_auto_check_for_updates_on_launch(value);
}
settings::SavedSettings GitService::set_commit_message_recommended_length(std::uint32_t value) {
  return settings_.set_commit_message_recommended_length(value);
}
settings::SavedSettings GitService::set_gpg_keyserver_verification_enabled(bool value) {
  return settings_.set_gpg_keyserver_verification_enabled(value);
}
settings::SavedSettings GitService::set_ai_commit_message_prompt(std::string value) {
  return settings_.set_ai_commit_message_prompt(std::move(value));
}
settings::SavedSettings GitService::set_ai_conflict_resolution_prompt(std::string value) {
  return settings_.set_ai_conflict_resolution_prompt(std::move(value));
}
// Passed on without conversion, so the number must already be in KiB: 64 stands for 65536 bytes.
settings::SavedSettings GitService::set_ai_commit_context_limit_kib(std::uint32_t value) {
  return settings_.set_ai_commit_context_limit_kib(value);
}
settings::SavedSettings GitService::set_ai_conflict_context_limit_kib(std::uint32_t value) {
  return settings_.set_ai_conflict_context_limit_kib(value);
}
settings::SavedSettings GitService::set_ai_commit_message_max_tokens(std::uint32_t value) {
  return settings_.set_ai_commit_message_max_tokens(value);
}
settings::SavedSettings GitService::set_ai_conflict_resolution_max_tokens(std::uint32_t value) {
  return settings_.set_ai_conflict_resolution_max_tokens(value);
}
// The id is needed for this call and is borrowed; the capability is handed over and moved.
settings::SavedSettings GitService::set_ai_effort_capability(const std::string& profile_id,
                                                             ai::AiEffortCapability capability) {
  return settings_.set_ai_effort_capability(profile_id, std::move(capability));
}
// Gives no reply, unlike the setters around it, so a caller cannot tell from the return whether
// the record was kept.
void GitService::record_ai_usage(ai::AiUsageRecord record) { settings_.record_ai_usage(std::move(record)); }
// The switch and the profile go to the store in a single call, which spares callers an order to
// keep between two changes.
settings::SavedSettings GitService::save_ai_profile(bool enabled, ai::AiProfile profile) {
  return settings_.save_ai_profile(enabled, std::move(profile));
}
settings::SavedSettings GitService::delete_ai_profile(const std::string& profile_id) {
  return settings_.delete_ai_profile(profile_id);
}
settings::SavedSettings GitService::clear_ai_usage_history() { return settings_.clear_ai_usage_history(); }
// Both values are required, so a caller changing one passes the current value of the other. An
// empty list is passed as an empty list and does not mean "leave as it is".
settings::SavedSettings GitService::set_ai_privacy_settings(bool include_commit_history,
                                                            std::vector<std::string> global_exclusions) {
  return settings_.set_ai_privacy_settings(include_commit_history, std::move(global_exclusions));
}
settings::SavedSettings GitService::set_ai_repository_policy(const std::string& repository_key,
                                                             ai::AiRepositoryPolicy policy) {
  return settings_.set_ai_repository_policy(repository_key, std::move(policy));
}
settings::SavedSettings GitService::grant_ai_destination_consent(const std::string& destination) {
  return settings_.grant_ai_destination_consent(destination);
}
settings::SavedSettings GitService::disconnect_ai_profile_chatgpt(const std::string& profile_id) {
  return settings_.disconnect_ai_profile_chatgpt(profile_id);
}
// The first three parameters all accept a plain string, so a swapped pair would compile: profile,
// then account, then expected account. As the third is an optional, having no expected account and
// expecting an empty id reach the store as different values.
settings::SavedSettings GitService::set_ai_profile_chatgpt_account(
    const std::string& profile_id, const std::string& account_id, const std::optional<std::string>& expected_account_id,
    bool expected_disconnected) {
  return settings_.set_ai_profile_chatgpt_account(profile_id, account_id, expected_account_id, expected_disconnected);
}
settings::SavedSettings GitService::remove_structured_output_mode(const std::string& key) {
  return settings_.remove_structured_output_mode(key);
}
// A map holds a key once, so two modes for the same key cannot reach the store.
settings::SavedSettings GitService::update_structured_output_modes(std::map<std::string, std::string> modes) {
  return settings_.update_structured_output_modes(std::move(modes));
}

std::shared_ptr<settings::SettingsStore> shared_settings(std::shared_ptr<GitService> service) {
  // A second shared_ptr made from this address alone would try to delete a member of the service.
  // Passing `service` along as the owner makes the last holder release the whole service instead.
  settings::SettingsStore* store = &service->settings();
  return {std::move(service), store};
}

}  // namespace pelmor::git
