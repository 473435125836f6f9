#pragma once
// Which plug-in commands of the shell each window may call. Every window of the application gets
// the same grants; a window of any other label gets none. The program's own commands are open to
// every window and are not listed here.

#include <span>
#include <string_view>

namespace pelmor::context {

// The labels of the application's windows.
std::span<const std::string_view> window_labels();

// plugin: "event", command: "emit" (the page calls "plugin:event|emit").
bool plugin_command_allowed(std::string_view plugin, std::string_view command, std::string_view window_label);

}  // namespace pelmor::context
