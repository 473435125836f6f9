#pragma once
// The terminal a repository opens in: "auto" (the desktop's default), "custom" (the user's command
// line) or a known terminal's identifier. Earlier versions stored the choice in upper camel case
// ("GnomeTerminal"); every way in brings it to the identifier ("gnome-terminal").

#include <string>
#include <string_view>
#include <vector>

namespace pelmor::settings {

inline constexpr std::string_view default_linux_terminal_id = "auto";

// Trims white space; maps each identifier and its one upper camel case spelling to the identifier
// and a blank text to "auto"; leaves every other text as trimmed, letter case and all.
std::string normalise_linux_terminal_id(std::string_view text);

// The identifiers of the known terminals, without "auto" and "custom". The terminal registry holds
// the same ones; this library keeps its own copy so that it need not depend on the registry.
std::vector<std::string_view> known_linux_terminal_ids();

}  // namespace pelmor::settings
