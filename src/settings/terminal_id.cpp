/*
 * Brings a stored or typed terminal name to its identifier through one table, which also supplies
 * the list of known terminals. A new terminal needs a row there and the array's size raised to
 * match.
 */
#include "settings/terminal_id.h"

#include <array>
#include <utility>

#include "support/white_space.h"

namespace pelmor::settings {
namespace {

// The identifiers and the spellings of older versions, capitals where they had them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> known_terminals = {{
    {"auto", "Auto"},
    {"custom", "Custom"},
    {"gnome-terminal", "GnomeTerminal"},
    {"gnome-console", "GnomeConsole"},
    {"konsole", "Konsole"},
    {"xfce4-terminal", "Xfce4Terminal"},
    {"mate-terminal", "MateTerminal"},
    {"lxterminal", "Lxterminal"},
    {"xterm", "Xterm"},
    {"wezterm", "WezTerm"},
    {"ghostty", "Ghostty"},
    {"alacritty", "Alacritty"},
    {"foot", "Foot"},
    {"kitty", "Kitty"},
}};

}  // namespace

std::vector<std::string_view> known_linux_terminal_ids() {
  std::vector<std::string_view> identifiers;
  for (const auto& [identifier, older_spelling] : known_terminals) {
    // These two rows name a way of choosing, not a terminal, so 14 rows give 12 identifiers.
    if (identifier != "auto" && identifier != "custom") identifiers.push_back(identifier);
  }
  return identifiers;
}

std::string normalise_linux_terminal_id(std::string_view text) {
  const std::string_view trimmed = support::trim_white_space(text);
  if (trimmed.empty()) return std::string(default_linux_terminal_id);
  for (const auto& [identifier, older_spelling] : known_terminals) {
    // The match is exact: " GnomeTerminal " is trimmed and becomes "gnome-terminal", while
    // "gnometerminal" fits neither spelling and falls through to be returned unchanged.
    if (trimmed == identifier || trimmed == older_spelling) return std::string(identifier);
  }
  return std::string(trimmed);
}

}  // namespace pelmor::settings
