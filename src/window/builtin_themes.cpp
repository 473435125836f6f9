/*
 * Holds the text of two complete TOML themes, one light and one dark, as constants that last for
 * the whole run. Both define the same tables and keys, so a key added to one belongs in the other
 * too. The header must be included here: its extern declarations give these const objects external
 * linkage, which they would otherwise lack.
 */
#include "window/builtin_themes.h"

namespace pelmor::window {

// The raw string needs its toml delimiter, because values such as "rgba(43, 92, 196, 0.12)"
// contain a parenthesis followed by a quotation mark, which would end a plain raw string. The
// lines starting with # are part of the text.
const std::string_view builtin_light_theme_text = R"toml(name = "Pelmor Light"
mode = "light"

[font]
# The value "default" uses the application's own Inter UI font and JetBrains Mono code font.
# Set a family name here to use a font installed on your system.
# Weight defaults are 400, 500, 600, and 700.
uiFamily = "default"
monoFamily = "default"
regularWeight = "default"
mediumWeight = "default"
semiboldWeight = "default"
boldWeight = "default"

[background]
base = "#eceff3"
surface = "#f8f9fb"
elevated = "#f2f4f7"
hover = "#e6eaef"
subtle = "#f0f2f5"
rowAlternate = "#f3f5f8"
rowAlternateStrong = "#dfe6ef"

[border]
default = "#c4ccd6"
subtle = "#d4dbe3"

[text]
primary = "#24272d"
secondaryStrong = "#323a45"
secondary = "#47505c"
muted = "#596270"
onAccent = "#ffffff"

[accent]
default = "#2b5cc4"
hover = "#244da8"
dim = "rgba(43, 92, 196, 0.12)"
selectionBg = "rgba(43, 92, 196, 0.12)"
selectionBorder = "rgba(43, 92, 196, 0.34)"
focusRing = "rgba(43, 92, 196, 0.22)"

[semantic]
green = "#16803a"
greenDim = "rgba(22, 128, 58, 0.1)"
red = "#c2410c"
redDim = "rgba(194, 65, 12, 0.08)"
yellow = "#9a6700"

[diff]
addBg = "rgba(22, 128, 58, 0.1)"
addText = "#16803a"
addBorder = "rgba(22, 128, 58, 0.22)"
delBg = "rgba(194, 65, 12, 0.1)"
delText = "#c2410c"
delBorder = "rgba(194, 65, 12, 0.22)"

[shadow]
popover = "0 12px 32px rgba(31, 35, 40, 0.16)"
dialog = "0 24px 60px rgba(31, 35, 40, 0.18)"
)toml";

// Translucent colours repeat a solid one in decimal: accent #79a7ff is 121, 167, 255 in dim,
// selectionBg, selectionBorder and focusRing. Changing the solid colour means changing these by
// hand, in the light theme as well.
const std::string_view builtin_dark_theme_text = R"toml(name = "Pelmor Dark"
mode = "dark"

[font]
# The value "default" uses the application's own Inter UI font and JetBrains Mono code font.
# Set a family name here to use a font installed on your system.
# Weight defaults are 400, 500, 600, and 700.
uiFamily = "default"
monoFamily = "default"
regularWeight = "default"
mediumWeight = "default"
semiboldWeight = "default"
boldWeight = "default"

[background]
base = "#0f1117"
surface = "#171a22"
elevated = "#1d2230"
hover = "#252b3a"
subtle = "#1b1f2a"
rowAlternate = "#131720"
rowAlternateStrong = "#1b2130"

[border]
default = "#2b3142"
subtle = "#202636"

[text]
primary = "#e5e7ee"
secondaryStrong = "#b8bdcc"
secondary = "#a9aebd"
muted = "#959cb0"
onAccent = "#0f1117"

[accent]
default = "#79a7ff"
hover = "#8bb4ff"
dim = "rgba(121, 167, 255, 0.14)"
selectionBg = "rgba(121, 167, 255, 0.16)"
selectionBorder = "rgba(121, 167, 255, 0.42)"
focusRing = "rgba(121, 167, 255, 0.28)"

[semantic]
green = "#34d399"
greenDim = "rgba(52, 211, 153, 0.08)"
red = "#f87171"
redDim = "rgba(248, 113, 113, 0.06)"
yellow = "#fbbf24"

[diff]
addBg = "rgba(52, 211, 153, 0.1)"
addText = "#34d399"
addBorder = "rgba(52, 211, 153, 0.25)"
delBg = "rgba(248, 113, 113, 0.1)"
delText = "#f87171"
delBorder = "rgba(248, 113, 113, 0.25)"

[shadow]
popover = "0 8px 32px rgba(0, 0, 0, 0.45)"
dialog = "0 20px 60px rgba(0, 0, 0, 0.6)"
)toml";

}  // namespace pelmor::window
