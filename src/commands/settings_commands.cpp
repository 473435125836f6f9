/*
 * Lets the pages read and change the settings, with the settings store as the keeper of the
 * values. A setter passes its value to the store and answers the whole record that comes back, so
 * the page can replace its copy without asking again. Most setters are instances of one template;
 * those written out do something more, such as normalising the value, telling the avatar service
 * or taking two values. The avatar service holds its own copy of two choices, which
 * apply_avatar_settings fills at the start and the two avatar setters keep in step.
 */
#include "commands/settings_commands.h"

#include <utility>

#include "avatar/avatar_service.h"
#include "settings/settings_store.h"
#include "settings/terminal_id.h"

namespace pelmor::commands {

namespace {

// A setter command that hands its one value to the store's setter of the same name.
template <typename Value, settings::SavedSettings (settings::SettingsStore::*setter)(Value)>
std::expected<settings::Settings, std::string> store(Value value, Managed<AppState> state) {
  // The parentheses around the whole .* expression are needed, since a call binds tighter than .*
  // does. The value is this call's own copy, so a string can be moved on to the store.
  return ((*state.value.settings()).*setter)(std::move(value));
}

}  // namespace

std::expected<settings::Settings, std::string> get_settings(Managed<AppState> state) {
  // The store gives a plain record, which becomes the success side of the reply; no error text is
  // made here.
  return state.value.settings()->get_settings();
}

std::expected<std::optional<std::string>, std::string> get_config_file_path(Managed<AppState> state) {
  // The reply type keeps two cases apart: no path is null inside a success, while error text is a
  // failure.
  return state.value.settings()->get_config_file_path();
}

std::expected<std::optional<std::string>, std::string> get_config_folder_path(Managed<AppState> state) {
  return state.value.settings()->get_config_folder_path();
}

std::expected<std::optional<settings::UnreadConfig>, std::string> get_unread_config(Managed<AppState> state) {
  return state.value.settings()->unread_config();
}

std::expected<settings::Settings, std::string> set_linux_terminal_emulator(std::string value, Managed<AppState> state) {
  // Normalising has to come before the save, so this setter cannot be an instance of the store
  // template, which would pass the page's text on as typed.
  return state.value.settings()->set_linux_terminal_emulator(settings::normalise_linux_terminal_id(value));
}

std::expected<settings::Settings, std::string> set_try_platform_first(bool value, Managed<AppState> state) {
  // Called for a repeated value as well; telling a real change from none is left to the service.
  state.value.avatar->set_try_platform_first(value);
  return state.value.settings()->set_try_platform_first(value);
}

std::expected<settings::Settings, std::string> set_avatar_provider(settings::AvatarProviderMode value,
                                                                   Managed<AppState> state) {
  // Same order as in set_try_platform_first: the service, then the store, whose answer is the
  // reply. Another setting that the avatar service follows would need both calls in its setter and
  // a line in apply_avatar_settings, or the service would not learn of it until told some other
  // way.
  state.value.avatar->set_mode(value);
  return state.value.settings()->set_avatar_provider(value);
}

std::expected<settings::Settings, std::string> set_panel_layout(std::uint32_t left_pane_width,
                                                                std::uint32_t right_pane_width,
                                                                Managed<AppState> state) {
  // Both widths go to the store in one call, so the record that comes back reflects the pair. They
  // have the same type, so swapping them would still compile; left comes first.
  return state.value.settings()->set_panel_layout(left_pane_width, right_pane_width);
}

void apply_avatar_settings(AppState& state) {
  // One copy of the record serves both calls below, so the two choices come from the same moment.
  const settings::Settings settings = state.settings()->get_settings();
  // Only the service is set here; the values came from the store, so there is nothing to save.
  state.avatar->set_mode(settings.avatar_provider);
  state.avatar->set_try_platform_first(settings.try_platform_first);
}

void register_settings_commands(CommandRegistry& registry) {
  using settings::SettingsStore;
  // The string is the name a page calls, so renaming a function leaves the command's name as it
  // was. The commands down to set_avatar_provider have functions of their own.
  registry.add(bind_command("get_settings", get_settings));
  registry.add(bind_command("get_config_file_path", get_config_file_path));
  registry.add(bind_command("get_config_folder_path", get_config_folder_path));
  registry.add(bind_command("get_unread_config", get_unread_config));
  registry.add(bind_command("set_linux_terminal_emulator", set_linux_terminal_emulator));
  registry.add(bind_command("set_panel_layout", set_panel_layout));
  registry.add(bind_command("set_try_platform_first", set_try_platform_first));
  registry.add(bind_command("set_avatar_provider", set_avatar_provider));
  // From here on the store template supplies the function. Its first argument must be the setter's
  // exact parameter type, or the member pointer does not match and the line fails to compile. For
  // example, set_wrap_diff_lines called with true runs store<bool, ...>, which calls the store's
  // set_wrap_diff_lines(true).
  registry.add(bind_command("set_repo_open_behaviour",
                            store<settings::RepoOpenBehaviour, &SettingsStore::set_repo_open_behaviour>));
  registry.add(bind_command("set_linux_terminal_custom_command",
                            store<std::string, &SettingsStore::set_linux_terminal_custom_command>));
  registry.add(bind_command("set_linux_graphics_mode",
                            store<settings::LinuxGraphicsMode, &SettingsStore::set_linux_graphics_mode>));
  // Numbers pass through the template unchanged, here and in the lines below, so limits on them
  // are for the store to apply.
  registry.add(bind_command("set_auto_fetch_interval_minutes",
                            store<std::uint32_t, &SettingsStore::set_auto_fetch_interval_minutes>));
  registry.add(bind_command("set_commit_message_recommended_length",
                            store<std::uint32_t, &SettingsStore::set_commit_message_recommended_length>));
  registry.add(bind_command("set_commit_primary_action",
                            store<settings::CommitPrimaryAction, &SettingsStore::set_commit_primary_action>));
  registry.add(bind_command("set_push_follow_tags", store<bool, &SettingsStore::set_push_follow_tags>));
  registry.add(
      bind_command("set_commit_date_mode", store<settings::CommitDateMode, &SettingsStore::set_commit_date_mode>));
  registry.add(bind_command("set_default_clone_dir", store<std::string, &SettingsStore::set_default_clone_dir>));
  registry.add(bind_command("set_confirm_revert", store<bool, &SettingsStore::set_confirm_revert>));
  registry.add(bind_command("set_error_toast_clear_delay_ms",
                            store<std::uint32_t, &SettingsStore::set_error_toast_clear_delay_ms>));
  registry.add(bind_command("set_persistent_error_toasts", store<bool, &SettingsStore::set_persistent_error_toasts>));
  registry.add(bind_command("set_enable_local_copy", store<bool, &SettingsStore::set_enable_local_copy>));
  registry.add(bind_command("set_row_striping", store<settings::RowStriping, &SettingsStore::set_row_striping>));
  registry.add(bind_command("set_wrap_diff_lines", store<bool, &SettingsStore::set_wrap_diff_lines>));
  registry.add(bind_command("set_ui_text_scale", store<double, &SettingsStore::set_ui_text_scale>));
  registry.add(bind_command("set_show_result_log", store<bool, &SettingsStore::set_show_result_log>));
  registry.add(bind_command("set_backend_mode", store<settings::BackendMode, &SettingsStore::set_backend_mode>));
  registry.add(bind_command("set_auto_check_for_updates_on_launch",
                            store<bool, &SettingsStore::set_auto_check_for_updates_on_launch>));
  registry.add(bind_command("set_gpg_keyserver_verification_enabled",
                            store<bool, &SettingsStore::set_gpg_keyserver_verification_enabled>));
  registry.add(
      bind_command("set_ai_commit_message_prompt", store<std::string, &SettingsStore::set_ai_commit_message_prompt>));
  registry.add(bind_command("set_ai_conflict_resolution_prompt",
                            store<std::string, &SettingsStore::set_ai_conflict_resolution_prompt>));
  registry.add(bind_command("set_ai_commit_context_limit_kib",
                            store<std::uint32_t, &SettingsStore::set_ai_commit_context_limit_kib>));
  registry.add(bind_command("set_ai_conflict_context_limit_kib",
                            store<std::uint32_t, &SettingsStore::set_ai_conflict_context_limit_kib>));
  registry.add(bind_command("set_ai_commit_message_max_tokens",
                            store<std::uint32_t, &SettingsStore::set_ai_commit_message_max_tokens>));
  registry.add(bind_command("set_ai_conflict_resolution_max_tokens",
                            store<std::uint32_t, &SettingsStore::set_ai_conflict_resolution_max_tokens>));
}

}  // namespace pelmor::commands
