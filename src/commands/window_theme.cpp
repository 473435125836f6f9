/*
 * Works out the theme and native colour of a window from the configuration folder, the main
 * window's reported theme and the stored theme mode. Both the theme text for the pages and the
 * colour rest on system_appearance_dark.
 */
#include "commands/window_theme.h"

#include <cstdlib>

#include "window/portal_color_scheme.h"
#include "window/system_theme.h"
#include "window/theme_css.h"

namespace pelmor::commands {

window::ThemeFolder app_theme_folder(const AppHandle& app) { return window::theme_folder(app.config_folder()); }

bool system_appearance_dark(const AppHandle& app) {
  return window::resolve_system_theme(app.main_window_theme()) == window::Theme::dark;
}

std::string system_theme_text(const AppHandle& app) {
  // Only the variable's presence counts: an empty value also means sandboxed. The portal query is
  // passed as a function, for system_theme_hint to call.
  const bool sandboxed = std::getenv("FLATPAK_ID") != nullptr;
  return window::system_theme_hint(
      sandboxed, [] { return window::query_portal_color_scheme(); },
      system_appearance_dark(app) ? window::Theme::dark : window::Theme::light);
}

window::WindowColour window_colour(const AppHandle& app, settings::ThemeMode mode) {
  return window::background_colour_for_theme_mode(app_theme_folder(app), mode, system_appearance_dark(app));
}

void follow_theme_mode_in_toolkit(AppHandle& app, settings::ThemeMode mode) {
  app.set_toolkit_prefers_dark(window::toolkit_prefers_dark(mode));
}

}  // namespace pelmor::commands
