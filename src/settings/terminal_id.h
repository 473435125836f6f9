#pragma once
// The terminal a repository opens in: "auto" (the desktop's default), "custom" (the user's command
// line) or a known terminal's identifier. Earlier versions stored the choice in upper camel case
// ("GnomeTerminal"); every way in brings it to the identifier ("gnome-terminal").

#include <string>
#include <string_view>

namespace pelmor::git {

inline constexpr std::string_view default_linux_terminal_id = "auto";

// Trims white space; maps each identifier and its one upper camel case spelling to the identifier
// and a blank text to "auto"; leaves every other text as trimmed, letter case and all.
std::string normalise_linux_terminal_id(std::string_view text);

}  // namespace pelmor::git
