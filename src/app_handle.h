#pragma once
// What command bodies may ask of the running application. The webview shell implements it; nothing
// here needs the toolkit, so command bodies build and test without a display.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelmor {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Window operations; call them on the main thread.
  virtual std::expected<void, std::string> show_window(std::string_view label) = 0;
  virtual bool is_window_visible(std::string_view label) const = 0;

  // An app-wide event to every window, or to the windows of one label. Safe from any thread.
  virtual void emit_event(std::string_view event, const nlohmann::ordered_json& payload,
                          std::optional<std::string_view> label = std::nullopt) = 0;
};

}  // namespace pelmor
