#pragma once

#include <string>

namespace pelmor::webview {

// How a window is created: its label names it for commands and events, its page is a path of the
// embedded front end.
struct WindowSpec {
  std::string label;
  std::string page;          // "index.html", "settings.html", ...
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;         // 0: no minimum
  int min_height = 0;
  bool resizable = true;
  bool visible = false;      // created hidden unless asked; the page shows it after its first render
  bool decorated = true;
};

}  // namespace pelmor::webview
