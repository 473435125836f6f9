#pragma once
// The shell: windows, the IPC bridge between pages and the command registry, channels and app-wide
// events. It is the application handle that command bodies see.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "ipc/app_handle.h"
#include "ipc/invoke.h"
#include "webview/gobject_ptr.h"
#include "webview/menu_plugin.h"
#include "webview/web_context.h"
#include "webview/windows.h"

namespace pelmor::webview {

struct ShellOptions {
  bool automation = false;
  // The window that a WebDriver session drives.
  std::string automation_window = "main";
  // Called when the last window of a label closes.
  std::function<void(const std::string& label)> on_window_closed;
  // Called when a window gains the input focus.
  std::function<void(const std::string& label)> on_window_focused;
  // Called when a window's page starts to load, also again after a reload or a navigation.
  std::function<void(const std::string& label)> on_page_started;
};

// How the window commands reach the other running instances; the instance coordinator fills it.
// Unset members count as no other instance.
struct OtherInstances {
  std::function<bool(std::string_view label)> focus_window;
  std::function<bool(const git::CloneWindowStartupOptions& options)> open_clone_window;
  std::function<void(std::string_view label)> register_sub_window;
};

class Shell final : public AppHandle {
 public:
  // Hands a call to the command registry; false when no command has that name.
  using Dispatcher = std::function<bool(InvokeMessage)>;

  explicit Shell(ShellOptions options);

  void set_dispatcher(Dispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }
  // Set once at start-up, before the main loop runs.
  void set_other_instances(OtherInstances other_instances) { other_instances_ = std::move(other_instances); }
  void set_config_folder(std::optional<std::filesystem::path> folder) { config_folder_ = std::move(folder); }
  Windows& windows() { return windows_; }

  std::expected<void, std::string> show_window(std::string_view label) override;
  bool is_window_visible(std::string_view label) const override;
  void emit_event(std::string_view event, const nlohmann::ordered_json& payload,
                  std::optional<std::string_view> label = std::nullopt) override;
  std::expected<void, std::string> record_recent_repositories(const std::vector<std::string>& paths) override;
  std::expected<void, std::string> open_folder_with_default_handler(const std::filesystem::path& folder) override;
  std::expected<void, std::string> open_url_in_browser(const std::string& url) override;
  bool window_exists(std::string_view label) const override;
  std::expected<void, std::string> create_sub_window(const SubWindowOptions& options) override;
  std::expected<void, std::string> set_window_background(std::string_view label, window::WindowColour colour) override;
  std::optional<WindowBackgrounds> window_backgrounds(std::string_view label) const override;
  std::expected<void, std::string> present_window(std::string_view label) override;
  std::expected<void, std::string> focus_window(std::string_view label) override;
  void configure_window_text_input(std::string_view label) override;
  std::optional<window::ToolkitThemeReport> main_window_theme() const override;
  void set_toolkit_prefers_dark(std::optional<bool> prefers_dark) override;
  std::optional<std::filesystem::path> config_folder() const override { return config_folder_; }
  bool focus_window_in_other_instance(std::string_view label) override;
  bool open_clone_window_in_other_instance(const git::CloneWindowStartupOptions& options) override;
  void register_sub_window(std::string_view label) override;

 private:
  void on_page_message(const Window& window, PageCall call);
  // Calls of the shell's own plug-in commands ("plugin:<plug-in>|<command>").
  void handle_plugin(const Window& window, const InvokeMessage& invoke);
  void emit_from_page(bool to_label, const nlohmann::json& payload, const ReplyHandle& reply);
  void deliver_event(std::string event_json, std::optional<std::string> label);
  // Runs `work` at once on the main thread, else hands it to the main thread and waits.
  std::expected<void, std::string> on_main_thread(const std::function<std::expected<void, std::string>()>& work) const;

  ShellOptions options_;
  GObjectPtr<WebKitWebContext> web_context_;
  Windows windows_;
  Dispatcher dispatcher_;
  MenuPlugin menus_;
  OtherInstances other_instances_;
  std::optional<std::filesystem::path> config_folder_;
  std::thread::id main_thread_ = std::this_thread::get_id();
};

}  // namespace pelmor::webview
