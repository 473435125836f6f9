/*
 * Turns a page's window command and its JSON arguments into a WindowCall without touching a
 * window. The outer optional tells whether the name is in the table, the inner expected whether
 * the arguments could be decoded, so the caller can try another handler in the first case and has
 * an error to report in the second.
 */
#include "webview/window_call.h"

#include <algorithm>
#include <array>
#include <utility>

#include "support/json_record.h"

namespace pelmor::webview {
namespace {

constexpr std::array<std::pair<std::string_view, WindowCommand>, 6> commands{{
    {"close", WindowCommand::close},
    {"set_title", WindowCommand::set_title},
    {"title", WindowCommand::title},
    {"show", WindowCommand::show},
    {"set_focus", WindowCommand::set_focus},
    {"is_focused", WindowCommand::is_focused},
}};

}  // namespace

std::optional<std::expected<WindowCall, std::string>> read_window_call(std::string_view command,
                                                                       const nlohmann::json& payload,
                                                                       std::string_view calling_label) {
  const auto known = std::ranges::find(commands, command, &std::pair<std::string_view, WindowCommand>::first);
  if (known == commands.end()) return std::nullopt;
  const std::string full_name = "plugin:window|" + std::string(command);

  WindowCall call{.command = known->second, .label = std::string(calling_label)};
  auto label = support::decode_argument<std::optional<std::string>>(payload, full_name, "label");
  if (!label) return std::unexpected(std::move(label.error()));
  // A label in the arguments replaces the caller's: a page of "main" that sends "clone" acts on
  // "clone", and one that sends none acts on "main".
  if (*label) call.label = std::move(**label);
  if (call.command == WindowCommand::set_title) {
    auto title = support::decode_argument<std::string>(payload, full_name, "value");
    if (!title) return std::unexpected(std::move(title.error()));
    call.title = std::move(*title);
  }
  return call;
}

}  // namespace pelmor::webview
