#pragma once
// The application's windows by label: each one a toplevel with one web view showing a page of the
// embedded front end. Main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/app_handle.h"
#include "webview/page_call.h"
#include "webview/window_spec.h"
#include "window/sub_windows.h"
#include "window/system_theme.h"
#include "window/window_colour.h"

namespace pelmor::webview {

struct Window {
  std::string label;
  std::uint64_t id = 0;  // never reused, so late answers cannot reach a newer window
  GtkWidget* toplevel = nullptr;
  WebKitWebView* web_view = nullptr;
};

class Windows {
 public:
  // A call from a page and the window it came from.
  using MessageHandler = std::function<void(Window window, PageCall call)>;
  using ClosedHandler = std::function<void(const std::string& label)>;

  Windows(WebKitWebContext* web_context, bool automation, MessageHandler on_message, ClosedHandler on_closed);
  ~Windows();
  Windows(const Windows&) = delete;
  Windows& operator=(const Windows&) = delete;

  std::expected<const Window*, std::string> create(const WindowSpec& options);
  const Window* find(std::string_view label) const;
  const Window* find(std::uint64_t id) const;
  std::vector<const Window*> all() const;

  std::expected<void, std::string> show(std::string_view label);  // shows and focuses
  std::expected<void, std::string> focus(std::string_view label);
  std::expected<void, std::string> set_title(std::string_view label, const std::string& title);
  bool is_visible(std::string_view label) const;
  void close(std::string_view label);

  // The native window's and then the web view's background.
  std::expected<void, std::string> set_background(std::string_view label, window::WindowColour colour);
  // Both as the toolkit now reports them: the window's from its style, the web view's own.
  std::optional<WindowBackgrounds> backgrounds(std::string_view label) const;
  // Lets the window take focus and raises it.
  std::expected<void, std::string> present(std::string_view label);
  // Spell checking on its web context; the context-menu filter is connected the first time only.
  std::expected<void, std::string> configure_text_input(std::string_view label);
  // Called with the label of a window that gains the input focus.
  void set_focus_handler(ClosedHandler on_focused) { on_focused_ = std::move(on_focused); }
  // Called with the label of a window whose page starts to load.
  void set_page_started_handler(ClosedHandler on_page_started) { on_page_started_ = std::move(on_page_started); }
  // Nothing when the window does not exist or is not realised yet.
  std::optional<window::MainWindowGeometry> geometry(std::string_view label) const;
  // The desktop's choice of dark variant stands in the report, whatever set_prefers_dark asked for.
  std::optional<window::ToolkitThemeReport> theme_report(std::string_view label) const;
  // Asks the toolkit for its dark (true) or light variant, or gives the desktop's choice back.
  void set_prefers_dark(std::optional<bool> prefers_dark);

 private:
  struct Entry;
  static void on_destroy(GtkWidget*, gpointer entry);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer entry);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer entry);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer entry);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer entry);
  Entry* find_entry(std::string_view label) const;

  WebKitWebContext* web_context_;
  bool automation_;
  MessageHandler on_message_;
  ClosedHandler on_closed_;
  ClosedHandler on_focused_;
  ClosedHandler on_page_started_;
  std::uint64_t next_id_ = 1;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::optional<bool> desktop_prefers_dark_;  // read before the first request replaced it
};

}  // namespace pelmor::webview
