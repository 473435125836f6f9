/*
 * Settles dark or light from a toolkit report, and turns a theme or a theme mode into the form its
 * receiver takes. The functions are pure apart from the portal callback, which runs at most once
 * per call and not at all outside a sandbox.
 */
#include "window/system_theme.h"

#include "support/ascii_characters.h"

namespace pelmor::window {
namespace {

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         support::equals_ignoring_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

std::string_view theme_text(Theme theme) { return theme == Theme::dark ? "dark" : "light"; }

Theme resolve_system_theme(const std::optional<ToolkitThemeReport>& report) {
  if (!report) return Theme::dark;
  std::string_view name = report->theme_name;
  // An override without a colon replaces just the name, so `prefer_dark` still counts; an empty
  // one is ignored.
  if (report->theme_override && !report->theme_override->empty()) {
    name = *report->theme_override;
    if (const auto colon = name.find(':'); colon != std::string_view::npos) {
      // With "Adwaita:dark" the variant is "dark"; any other text after the first colon, even an
      // empty one, means light, whatever `prefer_dark` says.
      return name.substr(colon + 1) == "dark" ? Theme::dark : Theme::light;
    }
  }
  return report->prefer_dark || ends_with_ignoring_case(name, "-dark") ? Theme::dark : Theme::light;
}

std::optional<bool> toolkit_prefers_dark(settings::ThemeMode mode) {
  switch (mode) {
    case settings::ThemeMode::light:
      return false;
    case settings::ThemeMode::dark:
      return true;
    case settings::ThemeMode::system:
      break;
  }
  return std::nullopt;
}

std::string system_theme_hint(bool sandboxed, const std::function<std::optional<std::string>()>& portal,
                              Theme toolkit_theme) {
  if (sandboxed) {
    if (auto answer = portal()) return *answer;
  }
  return std::string(theme_text(toolkit_theme));
}

}  // namespace pelmor::window
