/*
 * Checks how the text of a terminal setting becomes an identifier. One table pairs inputs with
 * expected results, and a single loop runs normalise_linux_terminal_id on each input and then
 * again on its own result.
 */
#include "settings/terminal_id.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pelmor::settings {
namespace {

TEST(TerminalId, BothSpellingsGiveTheIdentifierAndEverythingElsePassesThroughTrimmed) {
  // Blank text, be it empty, spaces or a tab and a newline, gives "auto". A known name is matched
  // with its letter case, so "WezTerm" gives "wezterm" while "Wezterm" comes back as it was. Only
  // the outer blanks go: " my-term --flag " keeps the space inside.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"auto", "auto"},
      {"Auto", "auto"},
      {"", "auto"},
      {"  ", "auto"},
      {"\t\n", "auto"},
      {"custom", "custom"},
      {"Custom", "custom"},
      {"gnome-terminal", "gnome-terminal"},
      {"GnomeTerminal", "gnome-terminal"},
      {" GnomeTerminal ", "gnome-terminal"},
      {"gnome-console", "gnome-console"},
      {"GnomeConsole", "gnome-console"},
      {"konsole", "konsole"},
      {"Konsole", "konsole"},
      {"xfce4-terminal", "xfce4-terminal"},
      {"Xfce4Terminal", "xfce4-terminal"},
      {"mate-terminal", "mate-terminal"},
      {"MateTerminal", "mate-terminal"},
      {"lxterminal", "lxterminal"},
      {"Lxterminal", "lxterminal"},
      {"xterm", "xterm"},
      {"Xterm", "xterm"},
      {"wezterm", "wezterm"},
      {"WezTerm", "wezterm"},
      {"ghostty", "ghostty"},
      {"Ghostty", "ghostty"},
      {"alacritty", "alacritty"},
      {"Alacritty", "alacritty"},
      {"foot", "foot"},
      {"Foot", "foot"},
      {"kitty", "kitty"},
      {"Kitty", "kitty"},
      // Other spellings of known names, and unknown names, keep their letters.
      {"XTerm", "XTerm"},
      {"KITTY", "KITTY"},
      {"Wezterm", "Wezterm"},
      {"LXTerminal", "LXTerminal"},
      {"gnome terminal", "gnome terminal"},
      {" my-term --flag ", "my-term --flag"},
  };
  for (const auto& [text, expected] : cases) {
    const std::string once = normalise_linux_terminal_id(text);
    EXPECT_EQ(once, expected) << '"' << text << '"';
    // An identifier must be its own normal form: " GnomeTerminal " gives "gnome-terminal", and
    // that must give itself.
    EXPECT_EQ(normalise_linux_terminal_id(once), once) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace pelmor::settings
