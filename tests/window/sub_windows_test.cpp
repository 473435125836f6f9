/*
 * Runs the sub-window helpers over tables of cases: which page paths may open, where a window goes
 * over the main one, and what becomes of a clicked link. These helpers get their input as
 * arguments, so no window has to exist. The last test looks up rows of the real sub-window table
 * by label.
 */
#include "window/sub_windows.h"

#include <gtest/gtest.h>

#include <array>

namespace pelmor::window {
namespace {

TEST(SubWindows, OnlyPagesOfTheEmbeddedTableOpen) {
  const std::array<context::EmbeddedAsset, 3> assets{{
      {.path = "/ATTRIBUTIONS.html", .mime_type = "text/html"},
      {.path = "/assets/app.js", .mime_type = "text/javascript"},
      {.path = "/settings.html", .mime_type = "text/html"},
  }};
  // The paths that open are asset paths without their leading slash. The same path with the slash,
  // a query, other capitals or a dot segment is refused, so nothing is normalised before the
  // comparison.
  const struct {
    const char* path;
    bool opens;
  } cases[] = {
      {"settings.html", true},
      {"ATTRIBUTIONS.html", true},
      {"assets/app.js", true},
      {"/settings.html", false},
      {"pelmor://localhost/settings.html", false},
      {"https://example.com/", false},
      {"assets/../settings.html", false},
      {"..", false},
      {"settings.html?x=1", false},
      {"settings", false},
      {"", false},
      {"Settings.html", false},
      {"file:///etc/passwd", false},
  };
  for (const auto& c : cases) {
    const auto checked = check_sub_window_page(c.path, assets);
    EXPECT_EQ(checked.has_value(), c.opens) << c.path;
    if (!checked) {
      EXPECT_NE(checked.error().find(c.path), std::string::npos) << checked.error();
    }
  }
}

TEST(SubWindows, CentredOverTheMainWindow) {
  // The frame, outer less inner size, is added to the new window before it is centred in the outer
  // one. With frame and offset that gives 100 + (1200 - (520 + 20)) / 2 = 430. A negative frame
  // counts as 0, hence (100 - 50) / 2 = 25 in the last case. With scale 2.0 the main window's
  // figures are halved first: 200 becomes 100, and 100 + (1180 - 650) / 2 = 365.
  const struct {
    const char* what;
    MainWindowGeometry main;
    double width;
    double height;
    WindowPosition expected;
  } cases[] = {
      {"no frame", {1.0, 0, 0, 1180, 700, 1180, 700}, 650, 640, {265, 30}},
      {"frame and offset", {1.0, 100, 50, 1200, 740, 1180, 700}, 520, 640, {430, 80}},
      {"scaled", {2.0, 200, 100, 2360, 1400, 2360, 1400}, 650, 640, {365, 80}},
      {"smaller main window", {1.0, 10, 10, 400, 300, 400, 300}, 900, 700, {-240, -190}},
      {"half rounds away from zero", {1.0, 0, 0, 101, 101, 101, 101}, 100, 100, {1, 1}},
      {"negative half rounds away from zero", {1.0, 0, 0, 100, 100, 100, 100}, 101, 101, {-1, -1}},
      {"inner larger than outer", {1.0, 0, 0, 100, 100, 120, 120}, 50, 50, {25, 25}},
  };
  for (const auto& c : cases) EXPECT_EQ(centred_sub_window_position(c.main, c.width, c.height), c.expected) << c.what;
}

TEST(SubWindows, AttributionsLinksStayOpenExternallyOrAreRefused) {
  // http and https open externally in any case of letters, but need a host. The pelmor scheme
  // stays in the window for the bare host localhost; a user name or a port makes it refused.
  const struct {
    const char* url;
    LinkAction expected;
  } cases[] = {
      {"https://example.com/licence", LinkAction::open_externally},
      {"HTTP://Example.com", LinkAction::open_externally},
      {"http://localhost:1420/", LinkAction::open_externally},
      {"pelmor://localhost/ATTRIBUTIONS.html", LinkAction::allow},
      {"pelmor://localhost/about.html#top", LinkAction::allow},
      {"pelmor://elsewhere/about.html", LinkAction::refuse},
      {"pelmor://user@localhost/about.html", LinkAction::refuse},
      {"pelmor://localhost:99/about.html", LinkAction::refuse},
      {"file:///etc/passwd", LinkAction::refuse},
      {"javascript:alert(1)", LinkAction::refuse},
      {"mailto:someone@example.com", LinkAction::refuse},
      {"about:blank", LinkAction::refuse},
      {"http:///nohost", LinkAction::refuse},
      {"not a url", LinkAction::refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(attributions_link_action(c.url), c.expected) << c.url;
}

TEST(SubWindows, TheCloneWindowRowIsTheOneOpenCloneWindowUses) {
  const SubWindowSpec* clone = find_sub_window(clone_window_label);
  // Ends the test on null, as the next line dereferences the pointer.
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->path, "clone.html");
  EXPECT_EQ(find_sub_window("main"), nullptr);
  // A label used twice would hide the later row.
  for (const auto& row : sub_window_table()) EXPECT_EQ(find_sub_window(row.label), &row) << row.label;
}

}  // namespace
}  // namespace pelmor::window
