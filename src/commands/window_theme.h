#pragma once
// The theme of a window as the window commands work it out: the system appearance, the window's
// native colour, and the theme files' folder.

#include <string>

#include "ipc/app_handle.h"
#include "settings/settings_enumerations.h"
#include "window/theme_files.h"
#include "window/window_colour.h"

namespace pelmor::commands {

// The theme files of the application's configuration folder.
window::ThemeFolder app_theme_folder(const AppHandle& app);

// The main window's theme as the toolkit reports it; dark without a main window.
bool system_appearance_dark(const AppHandle& app);

// "dark" or "light": in a Flatpak sandbox the desktop portal's preference when it gives one,
// otherwise the main window's theme.
std::string system_theme_text(const AppHandle& app);

// The native background of a window for the theme mode.
window::WindowColour window_colour(const AppHandle& app, settings::ThemeMode mode);

// The program's native widgets (file choosers, message dialogs, menus) in the theme of the mode.
void follow_theme_mode_in_toolkit(AppHandle& app, settings::ThemeMode mode);

}  // namespace pelmor::commands
