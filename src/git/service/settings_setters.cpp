// The setters of the plain settings. Each saves the changed record and takes it into memory only
// once it is written; a failed save leaves the settings as they were and is the setter's answer.

#include <algorithm>
#include <mutex>
#include <utility>

#include "git/git_program.h"
#include "git/service/settings_state.h"
#include "git_service.h"
#include "settings/config_file.h"

namespace pelmor::git {

SavedSettings GitService::update_settings(const std::function<void(Settings&)>& change) {
  std::filesystem::path path;
  {
    std::shared_lock lock(config_path_mutex_);
    if (config_path_) path = *config_path_;
  }
  if (path.empty()) {
    // Nothing is stored yet (no configuration folder): the change holds for this run alone.
    std::unique_lock lock(settings_mutex_);
    change(state_->settings);
    return std::unexpected("Config path is not initialised");
  }
  // Changed on a copy and written under the write lock, so that what is in force is always what
  // the file holds: a refused save changes nothing, and no other change can slip in between.
  std::unique_lock lock(settings_mutex_);
  Settings working = state_->settings;
  change(working);
  std::optional<SettingPaths> only;
  if (file_values_unread_) {
    only = state_->changed_since_load;
    for (auto& changed : changed_setting_paths(state_->settings, working)) {
      if (std::find(only->begin(), only->end(), changed) == only->end()) only->push_back(std::move(changed));
    }
  }
  if (auto written = persist(path, working, {.only = only ? &*only : nullptr}); !written) {
    return std::unexpected(std::move(written.error()));
  }
  if (only) state_->changed_since_load = std::move(*only);
  state_->settings = working;
  return working;
}

#define PELMOR_PLAIN_SETTER(setter, Value, field)                                           \
  SavedSettings GitService::setter(Value value) {                                           \
    return update_settings([&](Settings& settings) { settings.field = std::move(value); }); \
  }
PELMOR_PLAIN_SETTER(set_theme_mode, ThemeMode, theme_mode)
PELMOR_PLAIN_SETTER(set_backend_mode, BackendMode, backend_mode)
PELMOR_PLAIN_SETTER(set_row_striping, RowStriping, row_striping)
PELMOR_PLAIN_SETTER(set_confirm_revert, bool, confirm_revert)
PELMOR_PLAIN_SETTER(set_avatar_provider, AvatarProviderMode, avatar_provider)
PELMOR_PLAIN_SETTER(set_show_result_log, bool, show_result_log)
PELMOR_PLAIN_SETTER(set_update_endpoint, std::string, update_endpoint)
PELMOR_PLAIN_SETTER(set_wrap_diff_lines, bool, wrap_diff_lines)
PELMOR_PLAIN_SETTER(set_commit_date_mode, CommitDateMode, commit_date_mode)
PELMOR_PLAIN_SETTER(set_push_follow_tags, bool, push_follow_tags)
PELMOR_PLAIN_SETTER(set_default_clone_dir, std::string, default_clone_dir)
PELMOR_PLAIN_SETTER(set_enable_local_copy, bool, enable_local_copy)
PELMOR_PLAIN_SETTER(set_try_platform_first, bool, try_platform_first)
PELMOR_PLAIN_SETTER(set_linux_graphics_mode, LinuxGraphicsMode, linux_graphics_mode)
PELMOR_PLAIN_SETTER(set_repo_open_behaviour, RepoOpenBehaviour, repo_open_behaviour)
PELMOR_PLAIN_SETTER(set_auto_install_updates, bool, auto_install_updates)
PELMOR_PLAIN_SETTER(set_commit_primary_action, CommitPrimaryAction, commit_primary_action)
PELMOR_PLAIN_SETTER(set_linux_terminal_emulator, std::string, linux_terminal_emulator)
PELMOR_PLAIN_SETTER(set_persistent_error_toasts, bool, persistent_error_toasts)
PELMOR_PLAIN_SETTER(set_linux_terminal_custom_command, std::string, linux_terminal_custom_command)
PELMOR_PLAIN_SETTER(set_auto_check_for_updates_on_launch, bool, auto_check_for_updates_on_launch)
PELMOR_PLAIN_SETTER(set_commit_message_recommended_length, std::uint32_t, commit_message_recommended_length)
PELMOR_PLAIN_SETTER(set_gpg_keyserver_verification_enabled, bool, gpg_keyserver_verification_enabled)
#undef PELMOR_PLAIN_SETTER

SavedSettings GitService::set_panel_layout(std::uint32_t left, std::uint32_t right) {
  return update_settings([&](Settings& settings) {
    settings.left_pane_width = left;
    settings.right_pane_width = right;
  });
}

SavedSettings GitService::set_ui_text_scale(double value) {
  return update_settings([&](Settings& settings) { settings.ui_text_scale = normalise_ui_text_scale(value); });
}

SavedSettings GitService::set_error_toast_clear_delay_ms(std::uint32_t value) {
  return update_settings(
      [&](Settings& settings) { settings.error_toast_clear_delay_ms = normalise_error_toast_clear_delay_ms(value); });
}

SavedSettings GitService::set_auto_fetch_interval_minutes(std::uint32_t value) {
  return update_settings(
      [&](Settings& settings) { settings.auto_fetch_interval_minutes = normalise_auto_fetch_interval_minutes(value); });
}

// The running process takes the program at once; the setting keeps the text as the user wrote it.
SavedSettings GitService::set_git_executable_path(std::string value) {
  auto saved = update_settings([&](Settings& settings) { settings.git_executable_path = value; });
  // The program in use follows the setting in force, which a refused save leaves as it was.
  if (get_settings().git_executable_path == value) set_configured_git_executable_path(value);
  return saved;
}

#define PELMOR_AI_SETTER(setter, Value, field, rule)                                                            \
  SavedSettings GitService::setter(Value value) {                                                               \
    return update_settings([&](Settings& settings) { settings.extensions.ai.field = rule(std::move(value)); }); \
  }
PELMOR_AI_SETTER(set_ai_commit_message_prompt, std::string, commit_message_prompt, ai::normalise_commit_message_prompt)
PELMOR_AI_SETTER(set_ai_conflict_resolution_prompt, std::string, conflict_resolution_prompt,
                 ai::normalise_conflict_resolution_prompt)
PELMOR_AI_SETTER(set_ai_commit_context_limit_kib, std::uint32_t, commit_context_limit_kib, ai::clamp_context_limit_kib)
PELMOR_AI_SETTER(set_ai_conflict_context_limit_kib, std::uint32_t, conflict_context_limit_kib,
                 ai::clamp_context_limit_kib)
PELMOR_AI_SETTER(set_ai_commit_message_max_tokens, std::uint32_t, commit_message_max_tokens, ai::clamp_max_tokens)
PELMOR_AI_SETTER(set_ai_conflict_resolution_max_tokens, std::uint32_t, conflict_resolution_max_tokens,
                 ai::clamp_max_tokens)
#undef PELMOR_AI_SETTER

// A disconnected ChatGPT profile keeps "unknown" until it is linked again: what its old account's
// model accepted says nothing of the next one.
SavedSettings GitService::set_ai_effort_capability(const std::string& profile_id, ai::AiEffortCapability capability) {
  return update_settings([&](Settings& settings) {
    for (auto& profile : settings.extensions.ai.profiles) {
      if (profile.id != profile_id) continue;
      if (profile.provider == ai::AiProvider::chat_gpt && profile.chat_gpt_disconnected) continue;
      profile.effort_capability = std::move(capability);
      return;
    }
  });
}

}  // namespace pelmor::git
