#pragma once
// The shell: windows, the IPC bridge between pages and the command registry, channels and app-wide
// events. It is the application handle that command bodies see.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app_handle.h"
#include "invoke.h"
#include "webview/gobject_ptr.h"
#include "webview/web_context.h"
#include "webview/windows.h"

namespace pelmor::webview {

struct ShellOptions {
  bool automation = false;
  // The window that a WebDriver session drives.
  std::string automation_window = "main";
  // Called when the last window of a label closes.
  std::function<void(const std::string& label)> on_window_closed;
};

class Shell final : public AppHandle {
 public:
  // Hands a call to the command registry; false when no command has that name.
  using Dispatcher = std::function<bool(InvokeMessage)>;

  explicit Shell(ShellOptions options);

  void set_dispatcher(Dispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }
  Windows& windows() { return windows_; }

  std::expected<void, std::string> show_window(std::string_view label) override;
  bool is_window_visible(std::string_view label) const override;
  void emit_event(std::string_view event, const nlohmann::ordered_json& payload,
                  std::optional<std::string_view> label = std::nullopt) override;

 private:
  void on_page_message(const Window& window, PageCall call);
  // Calls of the shell's own plug-in commands ("plugin:<plug-in>|<command>").
  void handle_plugin(const Window& window, const InvokeMessage& invoke);
  void emit_from_page(bool to_label, const nlohmann::json& payload, const ReplyHandle& reply);
  void deliver_event(const std::string& event_json, std::optional<std::string> label);

  ShellOptions options_;
  GObjectPtr<WebKitWebContext> web_context_;
  Windows windows_;
  Dispatcher dispatcher_;
};

}  // namespace pelmor::webview
