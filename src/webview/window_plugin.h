#pragma once
// The window plug-in: what a page does with its own window (close it, set or read its title, show
// it, focus it, ask whether it has the focus). Main thread only.

#include <string_view>

#include <nlohmann/json.hpp>

#include "ipc/invoke.h"
#include "webview/windows.h"

namespace pelmor::webview {

// Runs "plugin:window|<command>" for a page of the window `calling_label`; false when `command` is
// not one of the window commands answered here.
bool run_window_command(Windows& windows, std::string_view command, const nlohmann::json& payload,
                        std::string_view calling_label, const ReplyHandle& reply);

}  // namespace pelmor::webview
