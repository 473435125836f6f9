#include "commands/settings_commands.h"

#include <utility>

#include "avatar/avatar_service.h"
#include "git/service/git_service.h"
#include "settings/terminal_id.h"

namespace pelmor::commands {

namespace {

// A setter command that hands its one value to the service's setter of the same name.
template <typename Value, settings::SavedSettings (git::GitService::*setter)(Value)>
std::expected<settings::Settings, std::string> store(Value value, Managed<AppState> state) {
  return ((*state.value.git).*setter)(std::move(value));
}

}  // namespace

std::expected<settings::Settings, std::string> get_settings(Managed<AppState> state) {
  return state.value.git->get_settings();
}

std::expected<std::optional<std::string>, std::string> get_config_file_path(Managed<AppState> state) {
  return state.value.git->get_config_file_path();
}

std::expected<std::optional<std::string>, std::string> get_config_folder_path(Managed<AppState> state) {
  return state.value.git->get_config_folder_path();
}

std::expected<std::optional<settings::UnreadConfig>, std::string> get_unread_config(Managed<AppState> state) {
  return state.value.git->unread_config();
}

std::expected<settings::Settings, std::string> set_linux_terminal_emulator(std::string value, Managed<AppState> state) {
  return state.value.git->set_linux_terminal_emulator(settings::normalise_linux_terminal_id(value));
}

std::expected<settings::Settings, std::string> set_try_platform_first(bool value, Managed<AppState> state) {
  state.value.avatar->set_try_platform_first(value);
  return state.value.git->set_try_platform_first(value);
}

std::expected<settings::Settings, std::string> set_avatar_provider(settings::AvatarProviderMode value,
                                                                   Managed<AppState> state) {
  state.value.avatar->set_mode(value);
  return state.value.git->set_avatar_provider(value);
}

std::expected<settings::Settings, std::string> set_panel_layout(std::uint32_t left_pane_width,
                                                                std::uint32_t right_pane_width,
                                                                Managed<AppState> state) {
  return state.value.git->set_panel_layout(left_pane_width, right_pane_width);
}

void apply_avatar_settings(AppState& state) {
  const settings::Settings settings = state.git->get_settings();
  state.avatar->set_mode(settings.avatar_provider);
  state.avatar->set_try_platform_first(settings.try_platform_first);
}

void register_settings_commands(CommandRegistry& registry) {
  using git::GitService;
  registry.add(bind_command("get_settings", get_settings));
  registry.add(bind_command("get_config_file_path", get_config_file_path));
  registry.add(bind_command("get_config_folder_path", get_config_folder_path));
  registry.add(bind_command("get_unread_config", get_unread_config));
  registry.add(bind_command("set_linux_terminal_emulator", set_linux_terminal_emulator));
  registry.add(bind_command("set_panel_layout", set_panel_layout));
  registry.add(bind_command("set_try_platform_first", set_try_platform_first));
  registry.add(bind_command("set_avatar_provider", set_avatar_provider));
  registry.add(bind_command("set_repo_open_behaviour",
                            store<settings::RepoOpenBehaviour, &GitService::set_repo_open_behaviour>));
  registry.add(bind_command("set_linux_terminal_custom_command",
                            store<std::string, &GitService::set_linux_terminal_custom_command>));
  registry.add(bind_command("set_linux_graphics_mode",
                            store<settings::LinuxGraphicsMode, &GitService::set_linux_graphics_mode>));
  registry.add(bind_command("set_auto_fetch_interval_minutes",
                            store<std::uint32_t, &GitService::set_auto_fetch_interval_minutes>));
  registry.add(bind_command("set_commit_message_recommended_length",
                            store<std::uint32_t, &GitService::set_commit_message_recommended_length>));
  registry.add(bind_command("set_commit_primary_action",
                            store<settings::CommitPrimaryAction, &GitService::set_commit_primary_action>));
  registry.add(bind_command("set_push_follow_tags", store<bool, &GitService::set_push_follow_tags>));
  registry.add(
      bind_command("set_commit_date_mode", store<settings::CommitDateMode, &GitService::set_commit_date_mode>));
  registry.add(bind_command("set_default_clone_dir", store<std::string, &GitService::set_default_clone_dir>));
  registry.add(bind_command("set_confirm_revert", store<bool, &GitService::set_confirm_revert>));
  registry.add(bind_command("set_error_toast_clear_delay_ms",
                            store<std::uint32_t, &GitService::set_error_toast_clear_delay_ms>));
  registry.add(bind_command("set_persistent_error_toasts", store<bool, &GitService::set_persistent_error_toasts>));
  registry.add(bind_command("set_enable_local_copy", store<bool, &GitService::set_enable_local_copy>));
  registry.add(bind_command("set_row_striping", store<settings::RowStriping, &GitService::set_row_striping>));
  registry.add(bind_command("set_wrap_diff_lines", store<bool, &GitService::set_wrap_diff_lines>));
  registry.add(bind_command("set_ui_text_scale", store<double, &GitService::set_ui_text_scale>));
  registry.add(bind_command("set_show_result_log", store<bool, &GitService::set_show_result_log>));
  registry.add(bind_command("set_backend_mode", store<settings::BackendMode, &GitService::set_backend_mode>));
  registry.add(bind_command("set_auto_check_for_updates_on_launch",
                            store<bool, &GitService::set_auto_check_for_updates_on_launch>));
  registry.add(bind_command("set_gpg_keyserver_verification_enabled",
                            store<bool, &GitService::set_gpg_keyserver_verification_enabled>));
  registry.add(
      bind_command("set_ai_commit_message_prompt", store<std::string, &GitService::set_ai_commit_message_prompt>));
  registry.add(bind_command("set_ai_conflict_resolution_prompt",
                            store<std::string, &GitService::set_ai_conflict_resolution_prompt>));
  registry.add(bind_command("set_ai_commit_context_limit_kib",
                            store<std::uint32_t, &GitService::set_ai_commit_context_limit_kib>));
  registry.add(bind_command("set_ai_conflict_context_limit_kib",
                            store<std::uint32_t, &GitService::set_ai_conflict_context_limit_kib>));
  registry.add(bind_command("set_ai_commit_message_max_tokens",
                            store<std::uint32_t, &GitService::set_ai_commit_message_max_tokens>));
  registry.add(bind_command("set_ai_conflict_resolution_max_tokens",
                            store<std::uint32_t, &GitService::set_ai_conflict_resolution_max_tokens>));
}

}  // namespace pelmor::commands
