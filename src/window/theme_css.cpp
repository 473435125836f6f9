/*
 * Turns a theme definition into text for the pages and a colour for the native window. The
 * functions taking a folder load both themes, pick one by name or by mode, and hand it to the
 * converters above them. The picked theme is a reference into the loaded bundle, so each result is
 * an owned value made before that bundle goes away.
 */
#include "window/theme_css.h"

#include <array>
#include <utility>

#include "support/white_space.h"

namespace pelmor::window {
namespace {

// The comparison ignores surrounding white space, but any other value is returned untrimmed. The
// result may point into `value`, which must outlive it.
std::string_view font_value(const std::string& value, std::string_view replacement) {
  return support::trim_white_space(value) == "default" ? replacement : std::string_view(value);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Returns a reference into `bundle`, so the bundle must outlive its use.
const ThemeDefinition& theme_named(const ThemeBundle& bundle, std::string_view name) {
  return name == "light" ? bundle.light : bundle.dark;
}

std::string theme_declarations(const ThemeDefinition& theme) {
  const auto& f = theme.font;
  const auto& b = theme.background;
  const auto& t = theme.text;
  const auto& a = theme.accent;
  const auto& s = theme.semantic;
  const auto& d = theme.diff;
  // The values are views into `theme` or string literals, so nothing is copied until the text is
  // joined below. The array size is fixed: a new property needs the count raised with it.
  const std::array<std::pair<std::string_view, std::string_view>, 39> declarations{{
      {"--font-ui", font_value(f.ui_family, "'Inter', sans-serif")},
      {"--font-mono", font_value(f.mono_family, "'JetBrains Mono', monospace")},
      {"--font-weight-regular", font_value(f.regular_weight, "400")},
      {"--font-weight-medium", font_value(f.medium_weight, "500")},
      {"--font-weight-semibold", font_value(f.semibold_weight, "600")},
      {"--font-weight-bold", font_value(f.bold_weight, "700")},
      {"--bg", b.base},
      {"--bg-surface", b.surface},
      {"--bg-elevated", b.elevated},
      {"--bg-hover", b.hover},
      {"--bg-subtle", b.subtle},
      {"--row-alternate-bg", b.row_alternate},
      {"--row-alternate-strong-bg", b.row_alternate_strong},
      {"--border", theme.border.default_colour},
      {"--border-subtle", theme.border.subtle},
      {"--text-primary", t.primary},
      {"--text-secondary-strong", t.secondary_strong},
      {"--text-secondary", t.secondary},
      {"--text-muted", t.muted},
      {"--accent", a.default_colour},
      {"--accent-hover", a.hover},
      {"--accent-dim", a.dim},
      {"--selection-bg", a.selection_bg},
      {"--selection-border", a.selection_border},
      {"--focus-ring", a.focus_ring},
      {"--text-on-accent", t.on_accent},
      {"--green", s.green},
      {"--green-dim", s.green_dim},
      {"--red", s.red},
      {"--red-dim", s.red_dim},
      {"--yellow", s.yellow},
      {"--diff-add-bg", d.add_bg},
      {"--diff-add-text", d.add_text},
      {"--diff-add-border", d.add_border},
      {"--diff-del-bg", d.del_bg},
      {"--diff-del-text", d.del_text},
      {"--diff-del-border", d.del_border},
      {"--shadow-popover", theme.shadow.popover},
      {"--shadow-dialog", theme.shadow.dialog},
  }};
  std::string text;
  // A base of "#1a2b3c" gives "--bg:#1a2b3c;". Values are not escaped, so a ";" inside one would
  // end its declaration early.
  for (const auto& [property, value] : declarations) text.append(property).append(":").append(value).append(";");
  return text;
}

WindowColour theme_window_colour(const ThemeDefinition& theme) {
  const std::string_view base = support::trim_white_space(theme.background.base);
  // The size test also keeps the indexes below, 1 to 6, within the text.
  if (base.size() == 7 && base.front() == '#') {
    std::array<int, 3> channels{};
    bool hexadecimal = true;
    for (std::size_t i = 0; i < 3; ++i) {
      // For "#1a2b3c" the pairs are "1a", "2b" and "3c", giving 1 * 16 + 10 = 26, then 43 and 60.
      const int high = hex_value(base[1 + 2 * i]);
      const int low = hex_value(base[2 + 2 * i]);
      // hex_value gives -1 for a character that is no digit. The channel computed from it is
      // meaningless, but one bad digit clears the flag for good and the channels are then dropped.
      hexadecimal = hexadecimal && high >= 0 && low >= 0;
      channels[i] = high * 16 + low;
    }
    if (hexadecimal) {
      return {static_cast<std::uint8_t>(channels[0]), static_cast<std::uint8_t>(channels[1]),
              static_cast<std::uint8_t>(channels[2]), 255};
    }
  }
  // Reached for other CSS forms too, such as "#fff" or "rgb(...)": the pages can use those, but
  // the native colour then comes from the mode alone.
  return theme.mode == "light" ? WindowColour{0xec, 0xef, 0xf3, 255} : WindowColour{0x0f, 0x11, 0x17, 255};
}

std::string css_variables_for_theme_name(const ThemeFolder& folder, std::string_view name) {
  // The temporary bundle lives until the end of this full expression, long enough for the string
  // to be built from it.
  return theme_declarations(theme_named(load_or_create_theme_bundle(folder), name));
}

std::string background_value_for_theme_name(const ThemeFolder& folder, std::string_view name) {
  return theme_named(load_or_create_theme_bundle(folder), name).background.base;
}

WindowColour background_colour_for_theme_mode(const ThemeFolder& folder, settings::ThemeMode mode, bool system_dark) {
  const ThemeBundle bundle = load_or_create_theme_bundle(folder);
  // `system_dark` matters for the "System" mode only.
  const bool dark = mode == settings::ThemeMode::dark || (mode == settings::ThemeMode::system && system_dark);
  return theme_window_colour(dark ? bundle.dark : bundle.light);
}

}  // namespace pelmor::window
