#pragma once
// What command bodies may ask of the running application. The webview shell implements it; nothing
// here needs the toolkit, so command bodies build and test without a display.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "git/records/clone_requests.h"
#include "window/system_theme.h"
#include "window/window_colour.h"

namespace pelmor {

// A secondary window as the window manager builds it.
struct SubWindowOptions {
  std::string label;
  std::string page;  // a path of the embedded front end, already checked
  std::string title;
  double width = 0;  // inner size, logical pixels
  double height = 0;
  bool resizable = false;
  bool show_immediately = false;  // visible and focused at once; otherwise its page shows it
  window::WindowColour background;
  std::string initialisation_script;  // runs before the page's own scripts
  bool links_open_externally = false;
};

// The colours a window shows beneath its page, as the toolkit reports them.
struct WindowBackgrounds {
  window::WindowColour window;    // the native window's
  window::WindowColour web_view;  // its web view's
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Window operations. Safe from any thread: they run on the main thread while the caller waits.
  virtual std::expected<void, std::string> show_window(std::string_view label) = 0;  // shows and raises
  virtual bool is_window_visible(std::string_view label) const = 0;
  // A handle without windows has none of the ones below.
  virtual bool window_exists(std::string_view /*label*/) const { return false; }
  // Creates the window, centred over the main window; the error is the shell's text.
  virtual std::expected<void, std::string> create_sub_window(const SubWindowOptions& /*options*/) {
    return std::unexpected(std::string("no windows"));
  }
  // The native window's background, then its web view's.
  virtual std::expected<void, std::string> set_window_background(std::string_view /*label*/,
                                                                 window::WindowColour /*colour*/) {
    return std::unexpected(std::string("no windows"));
  }
  // What set_window_background left, read back from the toolkit; nothing without the window.
  virtual std::optional<WindowBackgrounds> window_backgrounds(std::string_view /*label*/) const { return std::nullopt; }
  // Lets the window take focus and raises it.
  virtual std::expected<void, std::string> present_window(std::string_view /*label*/) {
    return std::unexpected(std::string("no windows"));
  }
  virtual std::expected<void, std::string> focus_window(std::string_view /*label*/) {
    return std::unexpected(std::string("no windows"));
  }
  // Spell checking in the user's language and the filtered context menu for the window's web view.
  virtual void configure_window_text_input(std::string_view /*label*/) {}
  // What the toolkit says of the main window's theme, as the desktop set it (a request of
  // set_toolkit_prefers_dark left out); nothing without a main window.
  virtual std::optional<window::ToolkitThemeReport> main_window_theme() const { return std::nullopt; }
  // Asks the toolkit for the dark or the light variant of its theme for the program's own native
  // widgets (file choosers, message dialogs, menus), or, with nothing, gives the desktop's back.
  virtual void set_toolkit_prefers_dark(std::optional<bool> /*prefers_dark*/) {}
  // Opens the folder with the desktop's default handler for folders, its file manager; the error is
  // the desktop's text. A handle without the toolkit has no desktop to ask.
  virtual std::expected<void, std::string> open_folder_with_default_handler(const std::filesystem::path& /*folder*/) {
    return std::unexpected(std::string("no desktop opener"));
  }
  // Opens an address the program built (a sign-in page) with the desktop's default handler, as one
  // URI and never through a shell; the error is the desktop's text.
  virtual std::expected<void, std::string> open_url_in_browser(const std::string& /*url*/) {
    return std::unexpected(std::string("no desktop opener"));
  }
  // The application's configuration folder; nothing when it cannot be determined.
  virtual std::optional<std::filesystem::path> config_folder() const { return std::nullopt; }

  // Other running instances of the program, as the instance coordinator reaches them; a handle
  // without one knows of none. They may wait on another process: call them from a worker thread.
  // True when the live other instance that has the window open brought it forward.
  virtual bool focus_window_in_other_instance(std::string_view /*label*/) { return false; }
  // True when the live other instance that has the clone window open took the options.
  virtual bool open_clone_window_in_other_instance(const git::CloneWindowStartupOptions& /*options*/) { return false; }
  // Tells the other instances that this one has the secondary window open.
  virtual void register_sub_window(std::string_view /*label*/) {}

  // An app-wide event to every window, or to the windows of one label. Safe from any thread.
  virtual void emit_event(std::string_view event, const nlohmann::ordered_json& payload,
                          std::optional<std::string_view> label = std::nullopt) = 0;

  // Adds each repository to the desktop's recently-used list, in order, up to the first failure,
  // whose text it returns. Call it from a worker thread, never the main one: the list lives on the
  // main thread, where this work runs while the caller waits for it. A handle without the toolkit
  // has no such list.
  virtual std::expected<void, std::string> record_recent_repositories(const std::vector<std::string>& /*paths*/) {
    return std::unexpected(std::string("GTK recent manager is unavailable"));
  }
};

}  // namespace pelmor
