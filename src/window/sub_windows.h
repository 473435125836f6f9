#pragma once
// The secondary windows: how each is opened, which pages a window may show, where it is placed,
// and where the attributions page's links go.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "context/embedded_assets.h"

namespace pelmor::window {

// A secondary window as the pages open it.
struct SubWindowSpec {
  std::string_view label;
  std::string_view path;  // the page, relative to the pages' root
  std::string_view title;
  int width = 0;  // inner size in logical pixels
  int height = 0;
  bool resizable = false;
  bool show_immediately = false;  // otherwise hidden until its page calls show_window
};

inline constexpr std::string_view clone_window_label = "clone-repository";
inline constexpr std::string_view attributions_window_label = "attributions";

std::span<const SubWindowSpec> sub_window_table();
// The row of that label, or null.
const SubWindowSpec* find_sub_window(std::string_view label);

// A window shows only a page of the embedded front end, named by its exact path without a leading
// "/" ("settings.html"); anything else (an address with a scheme, "..", an unknown file) is refused.
std::expected<void, std::string> check_sub_window_page(std::string_view path,
                                                       std::span<const context::EmbeddedAsset> assets);

// The main window as the window system reports it, in physical pixels.
struct MainWindowGeometry {
  double scale = 1.0;
  int outer_x = 0;
  int outer_y = 0;
  int outer_width = 0;  // with its frame
  int outer_height = 0;
  int inner_width = 0;
  int inner_height = 0;
};

struct WindowPosition {
  long x = 0;  // logical pixels
  long y = 0;
  bool operator==(const WindowPosition&) const = default;
};

// The top-left corner that centres a window of that inner size over the main window; left of or
// above the main window when the new one is wider or taller.
WindowPosition centred_sub_window_position(const MainWindowGeometry& main, double width, double height);

// An http or https address with a host: it belongs in the desktop's browser.
bool should_open_url_externally(std::string_view url);

enum class LinkAction { allow, open_externally, refuse };

// Where a navigation of the attributions window goes: the application's own pages
// (pelmor://localhost/) stay, web addresses open in the desktop's browser, anything else is
// refused.
LinkAction attributions_link_action(std::string_view url);

}  // namespace pelmor::window
