#pragma once
// The script a secondary window's page runs before its own: it applies the theme to the document
// at once, so the window never shows a frame in the wrong colours, and keeps the web engine's
// context menu to the elements that ask for it.

#include <string>
#include <string_view>

namespace pelmor::window {

// `text` as the inside of a double-quoted script string: backslash, double quote, line feed,
// carriage return and the two Unicode line separators escaped.
std::string escape_script_string(std::string_view text);

// The text scale as the pages write it: "0.9", "1", "1.1", "1.2" or "1.3"; any other value is "1".
std::string text_scale_text(double scale);

// The filled script, given the style declarations of the light and of the dark theme. Every value
// lands inside a script string, escaped, and the template is filled in one pass, so no value can
// reach another placeholder or leave its string.
std::string initial_theme_injection_script(std::string_view system_theme, std::string_view light_declarations,
                                           std::string_view dark_declarations, double text_scale,
                                           std::string_view light_background, std::string_view dark_background);

}  // namespace pelmor::window
