/*
 * Builds a small tree of files and symbolic links on disk and asks which of its paths may be
 * opened, then puts plain addresses to the URL and shell checks. SetUp makes the tree afresh for
 * each path test, so a test may change folders_ without affecting another. The address test needs
 * no files and stands outside the fixture.
 */
#include "opener_scope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "temporary_folder.h"

namespace pelmor::context {
namespace {

namespace fs = std::filesystem;

// A home with the scope's folders, a file in each, a neighbour whose name extends the home's,
// and links that lead out of the home.
class OpenerScope : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"home/user/.config/com.dovek.pelmor", "home/user/Documents", "home/user2", "outside"}) {
      fs::create_directories(root_ / folder);
    }
    for (const char* file : {"home/user/notes.txt", "home/user/.config/com.dovek.pelmor/config.toml",
                             "home/user2/secret.txt", "outside/secret.txt"}) {
      std::ofstream(root_ / file) << "x";
    }
    // This link lies below the home but its target does not; the next one is the reverse. Judging
    // the path as written would get both wrong.
    fs::create_directory_symlink(root_ / "outside", root_ / "home/user/escape");
    fs::create_symlink(root_ / "home/user/notes.txt", root_ / "outside/into-home");
    folders_ = {.app_config = root_ / "home/user/.config/com.dovek.pelmor",
                .home = root_ / "home/user",
                .desktop = {},
                .documents = root_ / "home/user/Documents",
                .downloads = root_ / "home/user/Downloads"};
  }

  test::TemporaryFolder temporary_folder_;
  // Must stay declared after temporary_folder_, since members are initialised in order of
  // declaration.
  const fs::path root_ = temporary_folder_.path();
  OpenerFolders folders_;
};

TEST_F(OpenerScope, PathsAreJudgedByTheirRealLocationComponentByComponent) {
  const struct {
    std::string path;
    bool allowed;
  } cases[] = {
      {"home/user/notes.txt", true},
      {"home/user/Documents", true},
      {"home/user/.config/com.dovek.pelmor", true},
      {"home/user/.config/com.dovek.pelmor/", true},
      {"home/user/.config/com.dovek.pelmor/config.toml", true},  // below the home, like any other file there
      {"home/user", false},                                      // the home itself is not below the home
      {"home/user2/secret.txt", false},                          // a neighbour that only shares a prefix
      {"home/user/../user2/secret.txt", false},
      {"home/user/Documents/../../../outside/secret.txt", false},
      {"home/user/escape/secret.txt", false},  // a link out of the home
      {"outside/into-home", true},             // a link into the home
      {"home/user/missing.txt", false},
  };
  // Case paths must not begin with a slash, or operator/ would drop root_. From Documents, the
  // three steps of ../../../ lead to home/user, home and root_, so that case ends in
  // root_/outside.
  for (const auto& c : cases) EXPECT_EQ(opener_path_allowed(root_ / c.path, folders_), c.allowed) << c.path;
  EXPECT_FALSE(opener_path_allowed("home/user/notes.txt", folders_)) << "a relative path";
  EXPECT_FALSE(opener_path_allowed("", folders_));
}

TEST_F(OpenerScope, TheConfigurationFolderMatchesOnlyItselfWhenTheHomeDoesNotHoldIt) {
  // With Documents as the home, only app_config can admit the configuration folder. config.toml
  // exists, so its refusal is not for being absent.
  folders_.home = root_ / "home/user/Documents";
  EXPECT_TRUE(opener_path_allowed(folders_.app_config, folders_));
  EXPECT_FALSE(opener_path_allowed(folders_.app_config / "config.toml", folders_));
  folders_.app_config.clear();
  EXPECT_FALSE(opener_path_allowed(root_ / "home/user/.config/com.dovek.pelmor", folders_));
}

TEST(OpenerAddresses, UrlsMustBeTheUsagePageAndShellAddressesStartWithAnAllowedScheme) {
  EXPECT_TRUE(opener_url_allowed(opener_usage_page_url));
  // The third address names the chatgpt.com page only in its query, so finding that text somewhere
  // inside must not be enough.
  for (std::string_view url : {"https://chatgpt.com/codex/settings/usage/../../x", "https://chatgpt.com/",
                               "https://evil.example/?https://chatgpt.com/codex/settings/usage",
                               "https://chatgpt.com/codex/settings/usage#x", ""}) {
    EXPECT_FALSE(opener_url_allowed(url)) << url;
  }
  const struct {
    std::string_view address;
    bool allowed;
  } cases[] = {
      {"https://example.com/pelmor", true},
      {"http://example.com", true},
      {"mailto:dev@example.com", true},
      {"tel:123", true},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {" https://example.com", false},
      {"xhttps://example.com", false},
      {"HTTPS://example.com", false},
      {"/usr/bin/xterm", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_open_allowed(c.address), c.allowed) << c.address;
}

}  // namespace
}  // namespace pelmor::context
