#pragma once
// What the pages may hand to the desktop through the opener and shell plug-ins. Paths are judged by
// their real location, component by component; addresses by patterns anchored at their start.

#include <filesystem>
#include <string_view>

namespace pelmor::context {

// The folders the path scope names. An empty folder (unknown on this desktop) allows nothing.
struct OpenerFolders {
  std::filesystem::path app_config;  // allowed itself, nothing inside it
  std::filesystem::path home;        // everything below these four
  std::filesystem::path desktop;
  std::filesystem::path documents;
  std::filesystem::path downloads;
};

// The one address open_url may open: the AI provider's usage page that the AI settings link to.
inline constexpr std::string_view opener_usage_page_url = "https://chatgpt.com/codex/settings/usage";

// open_url: exactly the allowed address.
bool opener_url_allowed(std::string_view url);

// open_path: an absolute path whose real location (symbolic links and ".." resolved) is the
// configuration folder itself or lies strictly below one of the other folders.
bool opener_path_allowed(const std::filesystem::path& requested, const OpenerFolders& folders);

// The shell plug-in's open: mailto:, tel:, http:// or https:// followed by a word character.
bool shell_open_allowed(std::string_view address);

}  // namespace pelmor::context
