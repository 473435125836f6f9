// The settings store's methods, offered by the service for the callers that hold only the service.

#include <utility>

#include "git_service.h"
#include "settings/settings.h"

namespace pelmor::git {

void GitService::initialise_config(const std::filesystem::path& path) { settings_.initialise_config(path); }
Settings GitService::get_settings() const { return settings_.get_settings(); }
std::expected<void, std::string> GitService::persist_settings() const { return settings_.persist_settings(); }
std::optional<UnreadConfig> GitService::unread_config() const { return settings_.unread_config(); }
std::optional<std::string> GitService::get_config_file_path() const { return settings_.get_config_file_path(); }
std::optional<std::string> GitService::get_config_folder_path() const { return settings_.get_config_folder_path(); }

SavedSettings GitService::set_theme_mode(ThemeMode value) { return settings_.set_theme_mode(value); }
SavedSettings GitService::set_backend_mode(BackendMode value) { return settings_.set_backend_mode(value); }
SavedSettings GitService::set_panel_layout(std::uint32_t left, std::uint32_t right) {
  return settings_.set_panel_layout(left, right);
}
SavedSettings GitService::set_row_striping(RowStriping value) { return settings_.set_row_striping(value); }
SavedSettings GitService::set_ui_text_scale(double value) { return settings_.set_ui_text_scale(value); }
SavedSettings GitService::set_confirm_revert(bool value) { return settings_.set_confirm_revert(value); }
SavedSettings GitService::set_avatar_provider(AvatarProviderMode value) { return settings_.set_avatar_provider(value); }
SavedSettings GitService::set_show_result_log(bool value) { return settings_.set_show_result_log(value); }
SavedSettings GitService::set_update_endpoint(std::string value) {
  return settings_.set_update_endpoint(std::move(value));
}
SavedSettings GitService::set_wrap_diff_lines(bool value) { return settings_.set_wrap_diff_lines(value); }
SavedSettings GitService::set_commit_date_mode(CommitDateMode value) { return settings_.set_commit_date_mode(value); }
SavedSettings GitService::set_push_follow_tags(bool value) { return settings_.set_push_follow_tags(value); }
SavedSettings GitService::set_default_clone_dir(std::string value) {
  return settings_.set_default_clone_dir(std::move(value));
}
SavedSettings GitService::set_enable_local_copy(bool value) { return settings_.set_enable_local_copy(value); }
SavedSettings GitService::set_try_platform_first(bool value) { return settings_.set_try_platform_first(value); }
SavedSettings GitService::set_git_executable_path(std::string value) {
  return settings_.set_git_executable_path(std::move(value));
}
SavedSettings GitService::set_linux_graphics_mode(LinuxGraphicsMode value) {
  return settings_.set_linux_graphics_mode(value);
}
SavedSettings GitService::set_repo_open_behaviour(RepoOpenBehaviour value) {
  return settings_.set_repo_open_behaviour(value);
}
SavedSettings GitService::set_auto_install_updates(bool value) { return settings_.set_auto_install_updates(value); }
SavedSettings GitService::set_commit_primary_action(CommitPrimaryAction value) {
  return settings_.set_commit_primary_action(value);
}
SavedSettings GitService::set_linux_terminal_emulator(std::string value) {
  return settings_.set_linux_terminal_emulator(std::move(value));
}
SavedSettings GitService::set_persistent_error_toasts(bool value) {
  return settings_.set_persistent_error_toasts(value);
}
SavedSettings GitService::set_error_toast_clear_delay_ms(std::uint32_t value) {
  return settings_.set_error_toast_clear_delay_ms(value);
}
SavedSettings GitService::set_auto_fetch_interval_minutes(std::uint32_t value) {
  return settings_.set_auto_fetch_interval_minutes(value);
}
SavedSettings GitService::set_linux_terminal_custom_command(std::string value) {
  return settings_.set_linux_terminal_custom_command(std::move(value));
}
SavedSettings GitService::set_auto_check_for_updates_on_launch(bool value) {
  return settings_.set_auto_check_for_updates_on_launch(value);
}
SavedSettings GitService::set_commit_message_recommended_length(std::uint32_t value) {
  return settings_.set_commit_message_recommended_length(value);
}
SavedSettings GitService::set_gpg_keyserver_verification_enabled(bool value) {
  return settings_.set_gpg_keyserver_verification_enabled(value);
}
SavedSettings GitService::set_ai_commit_message_prompt(std::string value) {
  return settings_.set_ai_commit_message_prompt(std::move(value));
}
SavedSettings GitService::set_ai_conflict_resolution_prompt(std::string value) {
  return settings_.set_ai_conflict_resolution_prompt(std::move(value));
}
SavedSettings GitService::set_ai_commit_context_limit_kib(std::uint32_t value) {
  return settings_.set_ai_commit_context_limit_kib(value);
}
SavedSettings GitService::set_ai_conflict_context_limit_kib(std::uint32_t value) {
  return settings_.set_ai_conflict_context_limit_kib(value);
}
SavedSettings GitService::set_ai_commit_message_max_tokens(std::uint32_t value) {
  return settings_.set_ai_commit_message_max_tokens(value);
}
SavedSettings GitService::set_ai_conflict_resolution_max_tokens(std::uint32_t value) {
  return settings_.set_ai_conflict_resolution_max_tokens(value);
}
SavedSettings GitService::set_ai_effort_capability(const std::string& profile_id, ai::AiEffortCapability capability) {
  return settings_.set_ai_effort_capability(profile_id, std::move(capability));
}
void GitService::record_ai_usage(ai::AiUsageRecord record) { settings_.record_ai_usage(std::move(record)); }
SavedSettings GitService::save_ai_profile(bool enabled, ai::AiProfile profile) {
  return settings_.save_ai_profile(enabled, std::move(profile));
}
SavedSettings GitService::delete_ai_profile(const std::string& profile_id) {
  return settings_.delete_ai_profile(profile_id);
}
SavedSettings GitService::clear_ai_usage_history() { return settings_.clear_ai_usage_history(); }
SavedSettings GitService::set_ai_privacy_settings(bool include_commit_history,
                                                  std::vector<std::string> global_exclusions) {
  return settings_.set_ai_privacy_settings(include_commit_history, std::move(global_exclusions));
}
SavedSettings GitService::set_ai_repository_policy(const std::string& repository_key, ai::AiRepositoryPolicy policy) {
  return settings_.set_ai_repository_policy(repository_key, std::move(policy));
}
SavedSettings GitService::grant_ai_destination_consent(const std::string& destination) {
  return settings_.grant_ai_destination_consent(destination);
}
SavedSettings GitService::disconnect_ai_profile_chatgpt(const std::string& profile_id) {
  return settings_.disconnect_ai_profile_chatgpt(profile_id);
}
SavedSettings GitService::set_ai_profile_chatgpt_account(const std::string& profile_id, const std::string& account_id,
                                                         const std::optional<std::string>& expected_account_id,
                                                         bool expected_disconnected) {
  return settings_.set_ai_profile_chatgpt_account(profile_id, account_id, expected_account_id, expected_disconnected);
}
SavedSettings GitService::remove_structured_output_mode(const std::string& key) {
  return settings_.remove_structured_output_mode(key);
}
SavedSettings GitService::update_structured_output_modes(std::map<std::string, std::string> modes) {
  return settings_.update_structured_output_modes(std::move(modes));
}

std::shared_ptr<SettingsStore> shared_settings(std::shared_ptr<GitService> service) {
  SettingsStore* store = &service->settings();
  return {std::move(service), store};
}

}  // namespace pelmor::git
