/*
 * Takes an address or path, turns it into one URI where needed and gives it to the desktop through
 * GIO. Page calls come in through run_open_command, which reads the target, asks the scope check
 * for that command and only then launches. The two functions for targets chosen by the program
 * skip the scope check, so page input must not be passed to them. Every route ends in launch_uri,
 * whose error text goes back to the caller.
 */
#include "webview/opener.h"

#include <gio/gio.h>

#include <memory>

#include "support/config_folder.h"

namespace pelmor::webview {
namespace {

using Result = std::expected<void, std::string>;

// GLib returns null for a user folder that is not set, and building a path from a null pointer is
// undefined, so null becomes an empty path.
std::filesystem::path folder_or_empty(const char* folder) {
  return folder ? std::filesystem::path(folder) : std::filesystem::path();
}

// The one text argument of the call, and no program chosen by the page.
std::expected<std::string, std::string> target_argument(const nlohmann::json& payload, std::string_view command,
                                                        const char* key) {
  if (!payload.is_object()) return std::unexpected(std::string("invalid args for command ") + std::string(command));
  const auto with = payload.find("with");
  // An explicit null counts as not given. Any other value refuses the whole call, even when the
  // target itself would be allowed.
  if (with != payload.end() && !with->is_null()) {
    return std::unexpected(std::string("Opening with a chosen program is not allowed"));
  }
  const auto value = payload.find(key);
  if (value == payload.end() || !value->is_string()) {
    return std::unexpected(std::string("invalid args `") + key + "` for command `" + std::string(command) + "`");
  }
  return value->get<std::string>();
}

// Success means that GIO accepted the launch, not that the handler went on to show anything.
Result launch_uri(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  // Copied before the error is freed, because the message belongs to it.
  std::string text = error ? error->message : "the desktop could not open it";
  g_clear_error(&error);
  return std::unexpected(std::move(text));
}

// Works in three steps: check the scope, resolve the path, launch the resolved one as a file URI.
// Each refusal before the launch uses the same text, so the page cannot tell a missing file from a
// forbidden one.
Result open_path(const std::string& path, const context::OpenerFolders& folders) {
  if (!context::opener_path_allowed(path, folders)) return std::unexpected("Not allowed to open path " + path);
  // The real location, so what is opened is what was checked.
  std::error_code failure;
  // This overload reports through the error code instead of throwing, and it fails for a path that
  // does not exist.
  const auto real = std::filesystem::canonical(path, failure);
  if (failure) return std::unexpected("Not allowed to open path " + path);
  std::unique_ptr<char, decltype(&g_free)> uri(g_filename_to_uri(real.c_str(), nullptr, nullptr), g_free);
  if (!uri) return std::unexpected("Not allowed to open path " + path);
  return launch_uri(uri.get());
}

}  // namespace

// Written for the page's script engine as it is, without modules; the listener sits on the window
// in the bubbling phase, so the page's own handlers come first.
const std::string_view opener_link_hook_script = R"js((function () {
  var schemes = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = event.composedPath();
    var link = null;
    for (var i = 0; i < path.length && !link; i++) {
      var node = path[i];
      if (node.nodeType === 1 && node.nodeName.toUpperCase() === "A" && typeof node.href === "string") link = node;
    }
    if (!link || (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey)) return;
    var address;
    try {
      address = new URL(link.href);
    } catch (error) {
      return;
    }
    if (schemes.indexOf(address.protocol) < 0) return;
    event.preventDefault();
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (!handlers || !handlers.ipc) return;
    handlers.ipc.postMessage({
      cmd: "plugin:opener|open_url", callback: 0, error: 0, payload: JSON.stringify({ url: address.href })
    });
  });
})();
)js";

// Folders that cannot be found are left as empty paths and do not make the call fail.
context::OpenerFolders user_opener_folders() {
  return {
      .app_config = support::process_application_config_folder().value_or(std::filesystem::path()),
      .home = folder_or_empty(g_get_home_dir()),
      .desktop = folder_or_empty(g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP)),
      .documents = folder_or_empty(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)),
      .downloads = folder_or_empty(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)),
  };
}

Result open_folder(const std::filesystem::path& folder) {
  // A relative folder is resolved against the working directory, since g_filename_to_uri refuses
  // relative paths. Symbolic links are kept as they are, unlike in open_path.
  const auto absolute = std::filesystem::absolute(folder);
  GError* error = nullptr;
  std::unique_ptr<char, decltype(&g_free)> uri(g_filename_to_uri(absolute.c_str(), nullptr, &error), g_free);
  if (!uri) {
    // The text must be taken before the error is cleared.
    std::string text = error ? error->message : "the folder has no URI";
    g_clear_error(&error);
    return std::unexpected(std::move(text));
  }
  return launch_uri(uri.get());
}

// Passes the address on without a scope check or any rewriting.
Result open_url_in_browser(const std::string& url) { return launch_uri(url); }

// The result has two layers: an empty optional means the command belongs to someone else, while a
// filled one holds success or the refusal. Returning std::unexpected fills the optional, so a
// refused call still counts as handled.
std::optional<Result> run_open_command(std::string_view plugin, std::string_view command, const nlohmann::json& payload,
                                       const context::OpenerFolders& folders) {
  if (plugin == "opener" && command == "open_url") {
    auto url = target_argument(payload, command, "url");
    if (!url) return std::unexpected(url.error());
    if (!context::opener_url_allowed(*url)) return std::unexpected("Not allowed to open url " + *url);
    return launch_uri(*url);
  }
  if (plugin == "opener" && command == "open_path") {
    auto path = target_argument(payload, command, "path");
    if (!path) return std::unexpected(path.error());
    return open_path(*path, folders);
  }
  if (plugin == "shell" && command == "open") {
    // The shell command names its argument "path", but the value is launched as a URI and never
    // goes through the file steps of open_path.
    auto address = target_argument(payload, command, "path");
    if (!address) return std::unexpected(address.error());
    if (!context::shell_open_allowed(*address)) return std::unexpected("Not allowed to open " + *address);
    return launch_uri(*address);
  }
  return std::nullopt;
}

}  // namespace pelmor::webview
