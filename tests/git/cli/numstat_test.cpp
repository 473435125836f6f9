/*
 * Runs get_numstat on real repositories and compares the added and deleted line counts it returns
 * for one path. Each test commits a base, moves the index and the work tree away from it, then
 * asks with staged set or not. The path has to select a single file, whatever pattern characters,
 * spaces or folder of the same name could widen it.
 */
#include "git/cli/numstat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "working_copy_test_support.h"

namespace pelmor::git {
namespace {

using Numstat = test::WorkingCopyTest;

TEST_F(Numstat, CountsOneFileOnEitherSide) {
  write("a.txt", "1\n2\n3\n");
  // As a git pathspec this name would also match a.txt. Its expected 1 and 0 hold only if the path
  // is taken literally.
  write("*.txt", "star\n");
  write("image.bin", std::string("\0\1", 2));
  write("same.txt", "same\n");
  fixture.commit_all(repo, "first");
  // Staged against the commit, "two" replaces "2" and "4" is new: 2 added, 1 deleted. The later
  // work tree text replaces "two", "3" and "4" by "three": 1 added, 3 deleted.
  write("a.txt", "1\ntwo\n3\n4\n");
  git({"add", "a.txt"});
  write("a.txt", "1\nthree\n");
  write("*.txt", "star\nmore\n");
  write("image.bin", std::string("\0\2", 2));

  struct Case {
    std::string path;
    bool staged;
    std::uint32_t additions;
    std::uint32_t deletions;
  };
  // Binary, unchanged and missing paths all give zero counts, not errors.
  const std::vector<Case> cases = {
      {"a.txt", true, 2, 1},      {"a.txt", false, 1, 3},    {"*.txt", false, 1, 0},
      {"image.bin", false, 0, 0}, {"same.txt", false, 0, 0}, {"missing.txt", true, 0, 0},
  };
  for (const auto& c : cases) {
    auto result = get_numstat({.repo_path = repo.string(), .file_path = c.path, .staged = c.staged});
    ASSERT_TRUE(result) << c.path << ": " << display_text(result.error());
    EXPECT_EQ(result->file_path, c.path) << c.path;
    EXPECT_EQ(result->additions, c.additions) << c.path;
    EXPECT_EQ(result->deletions, c.deletions) << c.path;
  }
  EXPECT_EQ(display_text(get_numstat({.repo_path = repo.string(), .file_path = " \t"}).error()),
            "Invalid input: File path is required");
}

// A staged rename counts what it changed, as `git diff --cached --numstat` does.
TEST_F(Numstat, AStagedRenameCountsWhatItChanged) {
  write("old.txt", "1\n2\n3\n");
  write("other.txt", "as it was\n");
  fixture.commit_all(repo, "first");
  std::filesystem::create_directories(repo / "sub");
  // If the new path were not paired with the old one, all three lines would count as added instead
  // of 1 and 1.
  git({"mv", "old.txt", "sub/new.txt"});
  write("sub/new.txt", "1\ntwo\n3\n");
  git({"add", "sub/new.txt"});
  git({"mv", "other.txt", "moved.txt"});
  for (const auto& [path, additions, deletions] :
       std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>>{{"sub/new.txt", 1, 1}, {"moved.txt", 0, 0}}) {
    auto result = get_numstat({.repo_path = repo.string(), .file_path = path, .staged = true});
    ASSERT_TRUE(result) << path << ": " << display_text(result.error());
    EXPECT_EQ(result->additions, additions) << path;
    EXPECT_EQ(result->deletions, deletions) << path;
  }
}

// A file where a folder of its name was counts its own lines only, not the folder's deleted files.
TEST_F(Numstat, AFileInPlaceOfAFolderOfItsNameCountsItsOwnLines) {
  write("thing/in.txt", "1\n2\n");
  write("staged/in.txt", "1\n2\n");
  fixture.commit_all(repo, "folders");
  std::filesystem::remove_all(repo / "thing");
  write("thing", "now a file\n");
  git({"rm", "--quiet", "-r", "staged"});
  write("staged", "now a file\n");
  git({"add", "staged"});
  // "thing" is untracked while the index still holds thing/in.txt, so the two deleted lines below
  // that folder must not show up in its count.
  for (const auto& [path, staged, additions, deletions] :
       std::vector<std::tuple<std::string, bool, std::uint32_t, std::uint32_t>>{{"staged", true, 1, 0},
                                                                                {"thing", false, 0, 0}}) {
    auto result = get_numstat({.repo_path = repo.string(), .file_path = path, .staged = staged});
    ASSERT_TRUE(result) << path << ": " << display_text(result.error());
    EXPECT_EQ(std::pair(result->additions, result->deletions), std::pair(additions, deletions)) << path;
  }
}

TEST_F(Numstat, ThePathIsTakenAsGiven) {
  make_twin_files();
  // Only the name without the space is staged, so a trimmed path would show in the staged count
  // below, which must be 0.
  git({"add", "lead.txt"});
  const auto spaced = get_numstat({.repo_path = repo.string(), .file_path = " lead.txt"});
  ASSERT_TRUE(spaced) << display_text(spaced.error());
  EXPECT_EQ(spaced->file_path, " lead.txt");
  EXPECT_EQ(std::pair(spaced->additions, spaced->deletions), std::pair(2u, 0u));
  const auto staged = get_numstat({.repo_path = repo.string(), .file_path = " lead.txt", .staged = true});
  ASSERT_TRUE(staged) << display_text(staged.error());
  EXPECT_EQ(std::pair(staged->additions, staged->deletions), std::pair(0u, 0u));
}

}  // namespace
}  // namespace pelmor::git
