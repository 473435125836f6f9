#pragma once
// The two themes the program ships: written to the theme folder when a file is missing, and used
// in place of a file that cannot be read or is not valid.

#include <string_view>

namespace pelmor::window {

extern const std::string_view builtin_light_theme_text;
extern const std::string_view builtin_dark_theme_text;

}  // namespace pelmor::window
