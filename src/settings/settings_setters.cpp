// The setters of the plain settings. Each saves the changed record and takes it into memory only
// once it is written; a failed save leaves the settings as they were and is the setter's answer.

#include <mutex>
#include <utility>

#include "settings/config_file.h"
#include "settings/settings.h"
#include "settings/settings_limits.h"
#include "settings/settings_store.h"

namespace pelmor::settings {

SavedSettings SettingsStore::update_settings(const std::function<void(Settings&)>& change) {
  std::filesystem::path path;
  {
    std::shared_lock lock(config_path_mutex_);
    if (config_path_) path = *config_path_;
  }
  if (path.empty()) {
    // Nothing is stored yet (no configuration folder): the change holds for this run alone.
    std::unique_lock lock(settings_mutex_);
    change(*settings_);
    return std::unexpected("Config path is not initialised");
  }
  // Only the fields this change touched are written, onto what the file holds under its lock, so
  // that no save takes back what another instance wrote since this one last read the file. The
  // file work runs outside the settings lock: readers and routed calls go on meanwhile, and see
  // the change once it is written.
  const std::lock_guard saving(save_mutex_);
  Settings before;
  std::optional<ConfigTextSeen> seen;
  {
    std::shared_lock lock(settings_mutex_);
    before = *settings_;
    seen = config_seen_;
  }
  Settings working = before;
  change(working);
  const SettingPaths changed = changed_setting_paths(before, working);
  auto saved = persist(path, working, {.only = &changed, .seen = seen});
  if (!saved) return std::unexpected(std::move(saved.error()));
  std::unique_lock lock(settings_mutex_);
  if (saved->settings) {
    // The file held others' changes too: they are in force from now on, as at a start.
    if (saved->settings->git_executable_path != before.git_executable_path) {
      git_program_changed(saved->settings->git_executable_path);
    }
    *settings_ = std::move(*saved->settings);
    unread_reason_.reset();
  } else {
    *settings_ = std::move(working);
  }
  config_seen_ = saved->seen;
  return *settings_;
}

#define PELMOR_PLAIN_SETTER(setter, Value, field)                                           \
  SavedSettings SettingsStore::setter(Value value) {                                        \
    return update_settings([&](Settings& settings) { settings.field = std::move(value); }); \
  }
PELMOR_PLAIN_SETTER(set_theme_mode, ThemeMode, theme_mode)
PELMOR_PLAIN_SETTER(set_backend_mode, BackendMode, backend_mode)
PELMOR_PLAIN_SETTER(set_row_striping, RowStriping, row_striping)
PELMOR_PLAIN_SETTER(set_confirm_revert, bool, confirm_revert)
PELMOR_PLAIN_SETTER(set_avatar_provider, AvatarProviderMode, avatar_provider)
PELMOR_PLAIN_SETTER(set_show_result_log, bool, show_result_log)
PELMOR_PLAIN_SETTER(set_wrap_diff_lines, bool, wrap_diff_lines)
PELMOR_PLAIN_SETTER(set_commit_date_mode, CommitDateMode, commit_date_mode)
PELMOR_PLAIN_SETTER(set_push_follow_tags, bool, push_follow_tags)
PELMOR_PLAIN_SETTER(set_enable_local_copy, bool, enable_local_copy)
PELMOR_PLAIN_SETTER(set_try_platform_first, bool, try_platform_first)
PELMOR_PLAIN_SETTER(set_linux_graphics_mode, LinuxGraphicsMode, linux_graphics_mode)
PELMOR_PLAIN_SETTER(set_repo_open_behaviour, RepoOpenBehaviour, repo_open_behaviour)
PELMOR_PLAIN_SETTER(set_auto_install_updates, bool, auto_install_updates)
PELMOR_PLAIN_SETTER(set_commit_primary_action, CommitPrimaryAction, commit_primary_action)
PELMOR_PLAIN_SETTER(set_persistent_error_toasts, bool, persistent_error_toasts)
PELMOR_PLAIN_SETTER(set_auto_check_for_updates_on_launch, bool, auto_check_for_updates_on_launch)
PELMOR_PLAIN_SETTER(set_commit_message_recommended_length, std::uint32_t, commit_message_recommended_length)
PELMOR_PLAIN_SETTER(set_gpg_keyserver_verification_enabled, bool, gpg_keyserver_verification_enabled)
#undef PELMOR_PLAIN_SETTER

// A text over its field's limit is refused before anything is changed or saved.
#define PELMOR_TEXT_SETTER(setter, field, label, limit)                                     \
  SavedSettings SettingsStore::setter(std::string value) {                                  \
    if (auto fits = check_text_length(label, value, limit); !fits) {                        \
      return std::unexpected(std::move(fits.error()));                                      \
    }                                                                                       \
    return update_settings([&](Settings& settings) { settings.field = std::move(value); }); \
  }
PELMOR_TEXT_SETTER(set_update_endpoint, update_endpoint, "The update feed address", url_text_limit)
PELMOR_TEXT_SETTER(set_default_clone_dir, default_clone_dir, "The clone folder", path_text_limit)
PELMOR_TEXT_SETTER(set_linux_terminal_emulator, linux_terminal_emulator, "The terminal", identifier_text_limit)
PELMOR_TEXT_SETTER(set_linux_terminal_custom_command, linux_terminal_custom_command, "The custom terminal command",
                   command_line_text_limit)
#undef PELMOR_TEXT_SETTER

SavedSettings SettingsStore::set_panel_layout(std::uint32_t left, std::uint32_t right) {
  return update_settings([&](Settings& settings) {
    settings.left_pane_width = left;
    settings.right_pane_width = right;
  });
}

SavedSettings SettingsStore::set_ui_text_scale(double value) {
  return update_settings([&](Settings& settings) { settings.ui_text_scale = normalise_ui_text_scale(value); });
}

SavedSettings SettingsStore::set_error_toast_clear_delay_ms(std::uint32_t value) {
  return update_settings(
      [&](Settings& settings) { settings.error_toast_clear_delay_ms = normalise_error_toast_clear_delay_ms(value); });
}

SavedSettings SettingsStore::set_auto_fetch_interval_minutes(std::uint32_t value) {
  return update_settings(
      [&](Settings& settings) { settings.auto_fetch_interval_minutes = normalise_auto_fetch_interval_minutes(value); });
}

// The running process takes the program at once; the setting keeps the text as the user wrote it.
SavedSettings SettingsStore::set_git_executable_path(std::string value) {
  if (auto fits = check_text_length("The Git program path", value, path_text_limit); !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  auto saved = update_settings([&](Settings& settings) { settings.git_executable_path = value; });
  // The program in use follows the setting in force, which a refused save leaves as it was.
  if (get_settings().git_executable_path == value) git_program_changed(value);
  return saved;
}

SavedSettings SettingsStore::set_ai_commit_message_prompt(std::string value) {
  if (auto fits = check_text_length("The commit message instructions", value, prompt_text_limit); !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  return update_settings([&](Settings& settings) {
    settings.extensions.ai.commit_message_prompt = ai::normalise_commit_message_prompt(std::move(value));
  });
}

SavedSettings SettingsStore::set_ai_conflict_resolution_prompt(std::string value) {
  if (auto fits = check_text_length("The conflict resolution instructions", value, prompt_text_limit); !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  return update_settings([&](Settings& settings) {
    settings.extensions.ai.conflict_resolution_prompt = ai::normalise_conflict_resolution_prompt(std::move(value));
  });
}

#define PELMOR_AI_SETTER(setter, Value, field, rule)                                                            \
  SavedSettings SettingsStore::setter(Value value) {                                                            \
    return update_settings([&](Settings& settings) { settings.extensions.ai.field = rule(std::move(value)); }); \
  }
PELMOR_AI_SETTER(set_ai_commit_context_limit_kib, std::uint32_t, commit_context_limit_kib, ai::clamp_context_limit_kib)
PELMOR_AI_SETTER(set_ai_conflict_context_limit_kib, std::uint32_t, conflict_context_limit_kib,
                 ai::clamp_context_limit_kib)
PELMOR_AI_SETTER(set_ai_commit_message_max_tokens, std::uint32_t, commit_message_max_tokens, ai::clamp_max_tokens)
PELMOR_AI_SETTER(set_ai_conflict_resolution_max_tokens, std::uint32_t, conflict_resolution_max_tokens,
                 ai::clamp_max_tokens)
#undef PELMOR_AI_SETTER

// A disconnected ChatGPT profile keeps "unknown" until it is linked again: what its old account's
// model accepted says nothing of the next one.
SavedSettings SettingsStore::set_ai_effort_capability(const std::string& profile_id,
                                                      ai::AiEffortCapability capability) {
  return update_settings([&](Settings& settings) {
    for (auto& profile : settings.extensions.ai.profiles) {
      if (profile.id != profile_id) continue;
      if (profile.provider == ai::AiProvider::chat_gpt && profile.chat_gpt_disconnected) continue;
      profile.effort_capability = std::move(capability);
      return;
    }
  });
}

}  // namespace pelmor::settings
