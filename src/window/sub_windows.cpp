#include "window/sub_windows.h"

#include <glib.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>

#include "support/ascii_characters.h"

namespace pelmor::window {
namespace {

// The label is the lookup key and the search stops at the first match, so a second row with the
// same label would never be found. Callers receive pointers and spans into this table, which lasts
// as long as the program.
constexpr std::array<SubWindowSpec, 5> table{{
    {"settings", "settings.html", "Settings", 650, 640, false, false},
    {"about", "about.html", "About Pelmor", 380, 420, false, false},
    {attributions_window_label, "ATTRIBUTIONS.html", "Third-Party Attributions", 900, 700, true, true},
    {"result-log", "result-log.html", "Result Log", 760, 460, true, false},
    {clone_window_label, "clone.html", "Clone Repository", 520, 640, false, false},
}};

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};

// Scheme and host of an absolute address, both lower-cased; nothing when it does not parse.
struct SchemeAndHost {
  std::string scheme;
  std::string host;
  bool bare_host = true;  // no user information and no port beside the host
};

std::optional<SchemeAndHost> scheme_and_host(std::string_view url) {
  // g_uri_parse reads up to a NUL, which a view need not have, hence the copy.
  const std::string text(url);
  std::unique_ptr<GUri, UriUnref> uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!uri) return std::nullopt;
  // An address such as "about:blank" has no host; GLib then gives null, which becomes an empty
  // string.
  const auto lower = [](const char* value) { return value == nullptr ? std::string() : support::ascii_lowered(value); };
  return SchemeAndHost{lower(g_uri_get_scheme(uri.get())), lower(g_uri_get_host(uri.get())),
                       g_uri_get_userinfo(uri.get()) == nullptr && g_uri_get_port(uri.get()) == -1};
}

bool has_dot_dot_segment(std::string_view path) {
  // Compares whole segments, so "a/../b" and "a/.." are caught while "..a" is not. `start` may
  // equal the size, when the path is empty or ends in "/"; the last segment is then empty.
  for (std::size_t start = 0; start <= path.size();) {
    const auto end = path.find('/', start);
    if (path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == "..") return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::span<const SubWindowSpec> sub_window_table() { return table; }

const SubWindowSpec* find_sub_window(std::string_view label) {
  for (const auto& entry : table) {
    if (entry.label == label) return &entry;
  }
  return nullptr;
}

std::expected<void, std::string> check_sub_window_page(std::string_view path,
                                                       std::span<const context::EmbeddedAsset> assets) {
  const auto refused = [path] {
    return std::unexpected("Refused to open `" + std::string(path) + "`: it is not a page of the application");
  };
  if (path.empty() || path.front() == '/' || has_dot_dot_segment(path)) return refused();
  for (const auto& asset : assets) {
    // Asset paths carry a leading "/" that `path` lacks: "/settings.html" (14 characters) matches
    // "settings.html" (13). The length test comes first, so front() is never called on an empty
    // asset path.
    if (asset.path.size() == path.size() + 1 && asset.path.front() == '/' && asset.path.substr(1) == path) return {};
  }
  return refused();
}

WindowPosition centred_sub_window_position(const MainWindowGeometry& main, double width, double height) {
  // Physical pixels are divided by the scale, and the new window is assumed to get a frame as
  // large as the main one's. With scale 2, outer 2400x1600 at (200, 100), inner 2400x1540 and a
  // 650x640 window: x = (1200 - 650) / 2 + 100 = 375, y = (800 - 670) / 2 + 50 = 115.
  const double s = main.scale;
  const double frame_width = std::max(0, main.outer_width - main.inner_width);
  const double frame_height = std::max(0, main.outer_height - main.inner_height);
  const double x = ((main.outer_width / s) - (width + frame_width / s)) * 0.5 + main.outer_x / s;
  const double y = ((main.outer_height / s) - (height + frame_height / s)) * 0.5 + main.outer_y / s;
  return {std::lround(x), std::lround(y)};
}

bool should_open_url_externally(std::string_view url) {
  const auto parsed = scheme_and_host(url);
  return parsed && (parsed->scheme == "http" || parsed->scheme == "https") && !parsed->host.empty();
}

LinkAction attributions_link_action(std::string_view url) {
  if (should_open_url_externally(url)) return LinkAction::open_externally;
  const auto parsed = scheme_and_host(url);
  if (parsed && parsed->scheme == "pelmor" && parsed->host == "localhost" && parsed->bare_host)
    return LinkAction::allow;
  return LinkAction::refuse;
}

}  // namespace pelmor::window
