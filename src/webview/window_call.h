#pragma once
// The window calls of the pages ("plugin:window|<command>") as plain data, read without the
// toolkit: which command, on which window, with which title.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelmor::webview {

enum class WindowCommand { close, set_title, title, show, set_focus, is_focused };

struct WindowCall {
  WindowCommand command = WindowCommand::title;
  std::string label;  // the window acted on: the `label` argument, else the calling window
  std::string title;  // set_title only
};

// Nothing when `command` is not one of the window commands; else the call, or the text it fails
// with when its arguments are malformed.
std::optional<std::expected<WindowCall, std::string>> read_window_call(std::string_view command,
                                                                       const nlohmann::json& payload,
                                                                       std::string_view calling_label);

}  // namespace pelmor::webview
