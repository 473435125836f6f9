/*
 * Checks how a clone's target folder is worked out from a URL and the destination typed by the
 * user. A missing or empty destination is used as it is; in a folder with content, a subfolder
 * named after the repository is chosen. The name comes from the URL's last segment, so a URL
 * without one fails only when that subfolder is needed.
 */
#include "git/clone_destination.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "git_fixture.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

TEST(RepoNameFromUrl, TakesTheLastSegmentWithoutGitEndings) {
  // Trailing slashes go first, then each .git ending: project.git.git becomes project. A segment
  // that is nothing but .git leaves an empty name, which counts as none.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"https://example.test/group/project.git/", "project"},
      {"https://example.test/group/project.git.git", "project"},
      {"git@example.test:project.git", "project"},
      {"host:path", "path"},
      {"C:\\repos\\tool", "tool"},
      {"  https://example.test/a/b  ", "b"},
      {"https://example.test/.git", std::nullopt},
      {"///", std::nullopt},
  };
  for (const auto& [url, name] : cases) EXPECT_EQ(repo_name_from_url(url), name) << url;
}

class CloneDestination : public ::testing::Test {
 protected:
  fs::path root() const { return fixture_.root(); }
  test::GitFixture fixture_;
};

TEST_F(CloneDestination, IsTheFolderItselfWhenMissingOrEmptyAndASubfolderOtherwise) {
  const fs::path missing = root() / "missing";
  EXPECT_EQ(resolve_clone_destination("https://h/r.git", " " + missing.string() + " "), missing);

  const fs::path empty = root() / "empty";
  fs::create_directory(empty);
  EXPECT_EQ(resolve_clone_destination("https://h/r.git", empty.string()), empty);

  const fs::path full = root() / "full";
  fs::create_directories(full / "other");
  EXPECT_EQ(resolve_clone_destination("https://h/group/project.git/", full.string()), full / "project");
}

TEST_F(CloneDestination, RefusesWhatGitCouldNotCloneInto) {
  const fs::path full = root() / "full";
  // The subfolder is itself empty and is still refused: an empty folder is accepted only as the
  // destination given, not as the derived target.
  fs::create_directories(full / "project");
  const fs::path file = root() / "file";
  std::ofstream(file) << "x";

  struct Case {
    std::string url;
    std::string destination;
    std::string message;
  };
  const Case cases[] = {
      {"", "d", "Repository URL cannot be empty"},
      {"-upload-pack=evil", "d", "Repository URL cannot start with '-'"},
      {"https://h/r.git", "  ", "Destination path cannot be empty"},
      {"https://h/project", full.string(), "Target path already exists: " + (full / "project").string()},
      {"https://h/.git", full.string(), "Could not derive repository name from URL"},
      {"https://h/r.git", file.string(), "Destination must be a directory path: " + file.string()},
  };
  for (const auto& c : cases) {
    auto resolved = resolve_clone_destination(c.url, c.destination);
    // The error may only be read when there is one, so a wrongly accepted case has to stop the
    // test here.
    ASSERT_FALSE(resolved) << c.url << " " << c.destination;
    EXPECT_EQ(resolved.error(), invalid_input(c.message));
  }
}

}  // namespace
}  // namespace pelmor::git
