#pragma once
// The plug-in commands that hand an address or a path to the desktop: opener's open_url and
// open_path, and shell's open. Each argument is checked against its scope before GIO launches the
// desktop's default handler with it as one URI; no shell and no program of the page's choosing
// is ever involved.

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "context/opener_scope.h"

namespace pelmor::webview {

// The scope's folders of this user, as GLib finds them.
context::OpenerFolders user_opener_folders();

// The opener's page hook, run before a page's own scripts. A click with the primary button, without
// Meta or Alt, that the page has not handled itself, on a link that asks for a new window (target
// "_blank", or any link while Ctrl or Shift is held) to an http:, https:, mailto: or tel: address is
// cancelled, and the address goes to open_url, whose scope decides whether it opens. The reply goes
// to callback 0, which no page registers, so it is dropped.
extern const std::string_view opener_link_hook_script;

// Runs plugin|command when it is one of the three; nullopt when it is none of them. The error is
// the text the page receives.
std::optional<std::expected<void, std::string>> run_open_command(std::string_view plugin, std::string_view command,
                                                                 const nlohmann::json& payload,
                                                                 const context::OpenerFolders& folders);

// Opens a folder the program itself chose (not the page) with the desktop's default handler for
// folders. The URI carries the folder's exact bytes, percent-encoded.
std::expected<void, std::string> open_folder(const std::filesystem::path& folder);

// Opens an address the program itself built (not the page) with the desktop's default handler, as
// one URI; the error is the desktop's text.
std::expected<void, std::string> open_url_in_browser(const std::string& url);

}  // namespace pelmor::webview
