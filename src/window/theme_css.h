#pragma once
// The loaded themes in the forms the windows need: the pages' CSS custom properties, the page
// background of a theme, and the native window colour for a theme mode. Each call loads the
// theme files afresh (theme_files.h).

#include <string>
#include <string_view>

#include "settings/settings_enumerations.h"
#include "window/theme_files.h"
#include "window/theme_records.h"
#include "window/window_colour.h"

namespace pelmor::window {

// "light" names the light theme; any other text the dark one.
const ThemeDefinition& theme_named(const ThemeBundle& bundle, std::string_view name);

// The 39 declarations "--name:value;" of the theme, with no blanks added; a font token "default"
// becomes the embedded font or weight.
std::string theme_declarations(const ThemeDefinition& theme);

// The background base when it is "#" and six hexadecimal digits; otherwise the fixed colour of
// the theme's mode.
WindowColour theme_window_colour(const ThemeDefinition& theme);

std::string css_variables_for_theme_name(const ThemeFolder& folder, std::string_view name);
// The theme's background base as written.
std::string background_value_for_theme_name(const ThemeFolder& folder, std::string_view name);
// "Light" and "Dark" choose their theme; "System" the one of the system appearance.
WindowColour background_colour_for_theme_mode(const ThemeFolder& folder, settings::ThemeMode mode, bool system_dark);

}  // namespace pelmor::window
