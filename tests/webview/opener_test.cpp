/*
 * Checks which requests to open a URL or a path are refused, using a temporary tree with one
 * folder handed over as home and one beside it. The result has two layers: the outer one is empty
 * when the plugin and command are not an open command handled here, and the inner one carries the
 * error of a refused request. The table covers refusals, and the two calls after it cover the
 * empty outer layer.
 */
#include "webview/opener.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace pelmor::webview {
namespace {

namespace fs = std::filesystem;

// Every call here is refused before anything is launched: nothing reaches the desktop.
TEST(Opener, RefusesOutOfScopeTargetsChosenProgramsAndMalformedArguments) {
  // mkdtemp replaces the X characters in place, so it needs a writable string, and the root path
  // can be taken from it only afterwards.
  std::string pattern = (fs::temp_directory_path() / "pelmor-opener-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  fs::create_directories(root / "home");
  fs::create_directories(root / "elsewhere");
  // Both files exist, so a refusal cannot be put down to a missing file.
  std::ofstream(root / "home/file.txt") << "x";
  std::ofstream(root / "elsewhere/file.txt") << "x";
  const context::OpenerFolders folders{.app_config = root / "config", .home = root / "home"};

  const struct {
    std::string_view plugin, command;
    nlohmann::json payload;
    // The search is case-sensitive: "not allowed" marks a refused program and is not matched by
    // "Not allowed to open". A null "with" counts as no program. The path home/../elsewhere begins
    // with the home folder but must be judged by where it leads.
    std::string_view error;
  } cases[] = {
      {"opener", "open_url", {{"url", "https://example.com/"}, {"with", nullptr}}, "Not allowed to open url"},
      {"opener", "open_url", {{"url", context::opener_usage_page_url}, {"with", "firefox"}}, "not allowed"},
      {"opener", "open_url", {{"with", nullptr}}, "invalid args `url`"},
      {"opener", "open_path", {{"path", (root / "elsewhere/file.txt").string()}}, "Not allowed to open path"},
      {"opener", "open_path", {{"path", (root / "home/../elsewhere/file.txt").string()}}, "Not allowed to open path"},
      {"opener", "open_path", {{"path", (root / "home/file.txt").string()}, {"with", "/bin/sh"}}, "not allowed"},
      {"shell", "open", {{"path", "file:///etc/passwd"}, {"with", nullptr}}, "Not allowed to open"},
      {"shell", "open", {{"path", "https://example.com/"}, {"with", "xdg-open"}}, "not allowed"},
      {"shell", "open", nlohmann::json::array(), "invalid args"},
  };
  for (const auto& c : cases) {
    const auto result = run_open_command(c.plugin, c.command, c.payload, folders);
    ASSERT_TRUE(result.has_value()) << c.payload.dump();
    ASSERT_FALSE(result->has_value()) << c.payload.dump();
    EXPECT_NE(result->error().find(c.error), std::string::npos) << c.payload.dump() << ": " << result->error();
  }
  // An open command is known by plugin and name together, so "open" of the dialog plugin is not
  // one.
  EXPECT_FALSE(run_open_command("opener", "reveal_item_in_dir", {{"path", "/"}}, folders).has_value());
  EXPECT_FALSE(run_open_command("dialog", "open", {}, folders).has_value());
  fs::remove_all(root);
}

}  // namespace
}  // namespace pelmor::webview
