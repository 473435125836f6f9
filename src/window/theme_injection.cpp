/*
 * Builds the script that gives a page its theme, background and text scale, and that suppresses
 * the context menu outside elements marked to allow it. The script is a fixed template with named
 * placeholders inside double-quoted JavaScript strings. One pass over the template copies its text
 * and puts an escaped value in place of each placeholder. The theme itself is chosen later, when
 * the script runs in the page.
 */
#include "window/theme_injection.h"

#include <array>
#include <utility>

namespace pelmor::window {
namespace {

// The stored mode wins; "System" follows the page's colour-scheme query, then the system theme.
// Both themes' declarations travel with the script, so the colours always match the theme it picks
// even when the stored mode and the back end's disagree. Declarations are "name:value" pieces
// separated by ";".
constexpr std::string_view script_template = R"js((function () {
  var systemTheme = "__PELMOR_SYSTEM_THEME__";
  try {
    var mode = window.localStorage.getItem("pelmor.themeMode");
    var theme;
    if (mode === "Light") theme = "light";
    else if (mode === "Dark") theme = "dark";
    else if (window.matchMedia && window.matchMedia("(prefers-color-scheme: dark)").matches) theme = "dark";
    else theme = systemTheme;
    var background = theme === "dark" ? "__PELMOR_DARK_BACKGROUND__" : "__PELMOR_LIGHT_BACKGROUND__";
    var root = document.documentElement;
    root.setAttribute("data-theme", theme);
    root.style.setProperty("background", background);
    var declarations = (theme === "dark" ? "__PELMOR_DARK_THEME_CSS__" : "__PELMOR_LIGHT_THEME_CSS__").split(";");
    for (var i = 0; i < declarations.length; i++) {
      var colon = declarations[i].indexOf(":");
      if (colon > 0) root.style.setProperty(declarations[i].slice(0, colon), declarations[i].slice(colon + 1));
    }
    root.style.setProperty("--text-scale", "__PELMOR_TEXT_SCALE__");
    var paintBody = function () {
      if (document.body) document.body.style.setProperty("background", background);
    };
    if (document.body) paintBody();
    else document.addEventListener("DOMContentLoaded", paintBody, { once: true });
  } catch (error) {}
  try {
    window.addEventListener("contextmenu", function (event) {
      var target = event.target;
      var element = target && target.nodeType === 1 ? target : target && target.parentElement;
      if (element && element.closest('[data-allow-native-context-menu="true"]')) return;
      event.preventDefault();
    }, true);
  } catch (error) {}
})();
)js";

}  // namespace

// Escapes text for a double-quoted JavaScript string, which is how the template quotes its
// placeholders. A single quote passes unchanged, so font names such as 'Inter' stay readable, but
// the result does not suit a single-quoted string.
std::string escape_script_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // U+2028 and U+2029 take three bytes each in UTF-8, so their branches skip two more bytes and
  // the loop's own step takes the third. Other multi-byte characters are copied byte by byte.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (text.substr(i).starts_with("\u2028"))
      out += "\\u2028", i += 2;
    else if (text.substr(i).starts_with("\u2029"))
      out += "\\u2029", i += 2;
    else
      out += c;
  }
  return out;
}

std::string text_scale_text(double scale) {
  // Exact comparison works because the same decimal literal gives the same double. A scale not
  // listed here, such as 1.15 or NaN, falls through to "1".
  if (scale == 0.9) return "0.9";
  if (scale == 1.1) return "1.1";
  if (scale == 1.2) return "1.2";
  if (scale == 1.3) return "1.3";
  return "1";
}

std::string initial_theme_injection_script(std::string_view system_theme, std::string_view light_declarations,
                                           std::string_view dark_declarations, double text_scale,
                                           std::string_view light_background, std::string_view dark_background) {
  // Kept in a named variable because the table below holds only a view of it.
  const std::string scale = text_scale_text(text_scale);
  // No placeholder is a prefix of another, so the order of the rows does not affect the result.
  const std::array<std::pair<std::string_view, std::string_view>, 6> values{{
      {"__PELMOR_DARK_BACKGROUND__", dark_background},
      {"__PELMOR_LIGHT_BACKGROUND__", light_background},
      {"__PELMOR_SYSTEM_THEME__", system_theme},
      {"__PELMOR_LIGHT_THEME_CSS__", light_declarations},
      {"__PELMOR_DARK_THEME_CSS__", dark_declarations},
      {"__PELMOR_TEXT_SCALE__", scale},
  }};
  std::string script;
  // `rest` is the part of the template still to be read. Inserted values go straight to `script`
  // and are not searched again, so a value that happens to contain a placeholder's name keeps it
  // as text.
  std::string_view rest = script_template;
  while (!rest.empty()) {
    const auto at = rest.find("__PELMOR_");
    // When no marker is left, `at` is npos and this appends the whole remainder before the loop
    // ends.
    script.append(rest.substr(0, at));
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at);
    bool filled = false;
    for (const auto& [placeholder, value] : values) {
      if (!rest.starts_with(placeholder)) continue;
      script.append(escape_script_string(value));
      rest.remove_prefix(placeholder.size());
      filled = true;
      break;
    }
    // The prefix matched but no known name did: one character is copied as it stands, so the next
    // search starts beyond this marker and the loop keeps advancing.
    if (!filled) {
      script.push_back(rest.front());
      rest.remove_prefix(1);
    }
  }
  return script;
}

}  // namespace pelmor::window
