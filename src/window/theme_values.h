#pragma once
// What a theme file may hold: every value is checked with the white space around it removed and
// then kept as written. The rules keep each value to its kind, so no value can end a declaration
// or a rule of the style sheet it is placed in (no semicolon, brace, or quote outside font names).

#include <expected>
#include <string>
#include <string_view>

#include "window/theme_records.h"

namespace pelmor::window {

// "#" and 3, 6 or 8 hexadecimal digits, or an rgb() or rgba() colour.
bool is_theme_colour(std::string_view value);
// `function` "rgba": four comma-separated parts, the last an alpha from 0 to 1; otherwise three.
// The first three are whole numbers from 0 to 255, a leading "+" and leading zeros allowed.
bool is_rgb_colour(std::string_view value, std::string_view function);
// Family names, quoted or not, separated by commas: ASCII letters, digits, blanks, quotes, commas,
// hyphens and underscores only.
bool is_font_family(std::string_view value);
// "default", "normal", "bold", or a hundred from 100 to 900.
bool is_font_weight(std::string_view value);
// ASCII letters, digits, white space and the characters # % ( ) , - . only.
bool is_css_shadow(std::string_view value);

// The first value of the theme that its kind refuses, in the fixed order mode, colours, families,
// weights, shadows; the message names the value as written.
std::expected<void, std::string> validate_theme(const ThemeDefinition& theme, std::string_view expected_mode);

}  // namespace pelmor::window
