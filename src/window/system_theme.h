#pragma once
// Whether the desktop prefers dark or light: from the toolkit's theme of the main window, or
// inside a Flatpak sandbox, where the toolkit may not see the host's choice, from the desktop
// portal first.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_enumerations.h"

namespace pelmor::window {

enum class Theme { light, dark };

// "light" or "dark".
std::string_view theme_text(Theme theme);

// What the toolkit says of the main window's theme.
struct ToolkitThemeReport {
  std::string theme_name;                     // the theme setting, "Adwaita" or "Adwaita-dark"
  bool prefer_dark = false;                   // the application asks for the theme's dark variant
  std::optional<std::string> theme_override;  // GTK_THEME, "Name" or "Name:variant", which wins
};

// As the toolkit picks the variant: an explicit ":variant" decides; otherwise a theme whose name
// ends in "-dark", or the dark variant asked for, is dark. No report (no main window, or the query
// failed) is dark.
Theme resolve_system_theme(const std::optional<ToolkitThemeReport>& report);

// The toolkit's dark-variant request that makes the program's own native widgets (file choosers,
// message dialogs, menus) follow the theme mode: dark or light as chosen; for "System", none, so
// that the desktop's own setting holds.
std::optional<bool> toolkit_prefers_dark(settings::ThemeMode mode);

// The system theme text of get_system_theme_hint: in a sandbox the portal's answer when it has
// one, else the toolkit's theme.
std::string system_theme_hint(bool sandboxed, const std::function<std::optional<std::string>()>& portal,
                              Theme toolkit_theme);

}  // namespace pelmor::window
