/*
 * Gives the pages both themes as JSON and applies a new choice of appearance. set_theme_mode works
 * in a fixed order: store the mode, read back the one in force, tell the toolkit, then colour the
 * main window and the secondary windows that exist.
 */
#include "commands/theme_commands.h"

#include "commands/window_theme.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "support/json_record.h"
#include "window/sub_windows.h"
#include "window/theme_files.h"

namespace pelmor::commands {

std::expected<nlohmann::ordered_json, std::string> get_theme_bundle(AppHandle& app) {
  const window::ThemeBundle bundle = window::load_or_create_theme_bundle(app_theme_folder(app));
  // Each theme is written to text and parsed again as ordered_json, which keeps the members in the
  // order they were written.
  return nlohmann::ordered_json{{"light", nlohmann::ordered_json::parse(support::write_json(bundle.light))},
                                {"dark", nlohmann::ordered_json::parse(support::write_json(bundle.dark))}};
}

std::expected<settings::Settings, std::string> set_theme_mode(settings::ThemeMode mode, Managed<AppState> state,
                                                              AppHandle& app) {
  auto saved = state.value.settings()->set_theme_mode(mode);
  // The windows follow the mode in memory, which holds the change even when it could not be saved.
  const settings::ThemeMode in_force = state.value.settings()->get_settings().theme_mode;
  follow_theme_mode_in_toolkit(app, in_force);
  const window::WindowColour colour = window_colour(app, in_force);
  (void)app.set_window_background("main", colour);
  for (const auto& sub_window : window::sub_window_table()) {
    if (app.window_exists(sub_window.label)) (void)app.set_window_background(sub_window.label, colour);
  }
  // A failed save is reported only here, after the windows have been recoloured.
  return saved;
}

void register_theme_commands(CommandRegistry& registry) {
  registry.add(bind_command("get_theme_bundle", get_theme_bundle));
  registry.add(bind_command("set_theme_mode", set_theme_mode));
}

}  // namespace pelmor::commands
