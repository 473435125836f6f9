/*
 * Answers whether a window may call a plug-in command, by exact, case-sensitive comparison against
 * two fixed tables. The caller's label must be in the first table, and plug-in and command
 * together must form a row of the second; whatever is not listed is refused. The tables are
 * independent of each other, so a new row is granted to every listed window at once. Nothing here
 * changes at run time, so no order of calls has to be kept.
 */
#include "permissions.h"

#include <algorithm>
#include <array>

namespace pelmor::context {
namespace {

// Keep the count equal to the number of names. A larger one would still compile and fill the rest
// with empty labels, which a caller with an empty window label would then match.
constexpr std::array<std::string_view, 6> labels{"about", "attributions", "clone-repository",
                                                 "main",  "result-log",   "settings"};

// One permitted pair. A command counts only together with its plug-in: "set_icon" is listed for
// "menu" and "tray" but not for "window", so it is refused there.
struct Grant {
  std::string_view plugin;
  std::string_view command;
};

// The granted commands, by plug-in.
constexpr Grant grants[] = {
    {"app", "bundle_type"},
    {"app", "identifier"},
    {"app", "name"},
    {"app", "register_listener"},
    {"app", "remove_listener"},
    {"app", "supports_multiple_windows"},
    {"app", "version"},
    {"app", "shell_version"},
    {"event", "emit"},
    {"event", "emit_to"},
    {"event", "listen"},
    {"event", "unlisten"},
    {"image", "from_bytes"},
    {"image", "from_path"},
    {"image", "new"},
    {"image", "rgba"},
    {"image", "size"},
    {"menu", "append"},
    {"menu", "create_default"},
    {"menu", "get"},
    {"menu", "insert"},
    {"menu", "is_checked"},
    {"menu", "is_enabled"},
    {"menu", "items"},
    {"menu", "new"},
    {"menu", "popup"},
    {"menu", "prepend"},
    {"menu", "remove"},
    {"menu", "remove_at"},
    {"menu", "set_accelerator"},
    {"menu", "set_as_app_menu"},
    {"menu", "set_as_help_menu_for_nsapp"},
    {"menu", "set_as_window_menu"},
    {"menu", "set_as_windows_menu_for_nsapp"},
    {"menu", "set_checked"},
    {"menu", "set_enabled"},
    {"menu", "set_icon"},
    {"menu", "set_text"},
    {"menu", "text"},
    {"path", "basename"},
    {"path", "dirname"},
    {"path", "extname"},
    {"path", "is_absolute"},
    {"path", "join"},
    {"path", "normalize"},
    {"path", "resolve"},
    {"path", "resolve_directory"},
    {"resources", "close"},
    {"tray", "get_by_id"},
    {"tray", "new"},
    {"tray", "remove_by_id"},
    {"tray", "set_icon"},
    {"tray", "set_icon_as_template"},
    {"tray", "set_icon_with_as_template"},
    {"tray", "set_menu"},
    {"tray", "set_show_menu_on_left_click"},
    {"tray", "set_temp_dir_path"},
    {"tray", "set_title"},
    {"tray", "set_tooltip"},
    {"tray", "set_visible"},
    {"webview", "create_webview_window"},
    {"webview", "get_all_webviews"},
    {"webview", "internal_toggle_devtools"},
    {"webview", "webview_position"},
    {"webview", "webview_size"},
    {"window", "activity_name"},
    {"window", "available_monitors"},
    {"window", "close"},
    {"window", "create"},
    {"window", "current_monitor"},
    {"window", "cursor_position"},
    {"window", "get_all_windows"},
    {"window", "inner_position"},
    {"window", "inner_size"},
    {"window", "internal_toggle_maximize"},
    {"window", "is_always_on_top"},
    {"window", "is_closable"},
    {"window", "is_decorated"},
    {"window", "is_enabled"},
    {"window", "is_focused"},
    {"window", "is_fullscreen"},
    {"window", "is_maximizable"},
    {"window", "is_maximized"},
    {"window", "is_minimizable"},
    {"window", "is_minimized"},
    {"window", "is_resizable"},
    {"window", "is_visible"},
    {"window", "monitor_from_point"},
    {"window", "outer_position"},
    {"window", "outer_size"},
    {"window", "primary_monitor"},
    {"window", "scale_factor"},
    {"window", "scene_identifier"},
    {"window", "set_focus"},
    {"window", "set_title"},
    {"window", "show"},
    {"window", "theme"},
    {"window", "title"},
    {"dialog", "message"},
    {"dialog", "open"},
    {"dialog", "save"},
    {"opener", "open_url"},
    {"opener", "open_path"},
    {"os", "arch"},
    {"os", "exe_extension"},
    {"os", "family"},
    {"os", "locale"},
    {"os", "os_type"},
    {"os", "platform"},
    {"os", "version"},
    {"shell", "open"},
    {"updater", "check"},
    {"updater", "download"},
    {"updater", "download_and_install"},
    {"updater", "install"},
};

}  // namespace

// The span views a constant array with static storage, so callers may keep it for the life of the
// program.
std::span<const std::string_view> window_labels() { return labels; }

bool plugin_command_allowed(std::string_view plugin, std::string_view command, std::string_view window_label) {
  if (std::find(labels.begin(), labels.end(), window_label) == labels.end()) return false;
  // Both fields must match in the same row: "image" with "popup" fails although each occurs in the
  // table. The scan is linear, so rows may stand in any order and a duplicate changes nothing. The
  // call's arguments are not seen here, so the grant for "open_path" does not settle which path
  // may be opened.
  return std::any_of(std::begin(grants), std::end(grants),
                     [&](const Grant& grant) { return grant.plugin == plugin && grant.command == command; });
}

}  // namespace pelmor::context
