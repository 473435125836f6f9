#pragma once

#include <optional>
#include <string>

#include "window/sub_windows.h"
#include "window/window_colour.h"

namespace pelmor::webview {

// How a window is created: its label names it for commands and events, its page is a path of the
// embedded front end.
struct WindowSpec {
  std::string label;
  std::string page;  // "index.html", "settings.html", ...
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;  // 0: no minimum
  int min_height = 0;
  bool resizable = true;
  bool visible = false;  // created hidden unless asked; the page shows it after its first render
  bool decorated = true;
  std::optional<window::WindowColour> background;  // of the window and its web view
  std::string initialisation_script;               // page script run before the page's own scripts
  std::optional<window::WindowPosition> position;  // logical; else the window system places it
  // Web addresses open in the desktop's browser and other pages than ours are refused; otherwise
  // every navigation away from the application's pages is refused.
  bool links_open_externally = false;
};

}  // namespace pelmor::webview
