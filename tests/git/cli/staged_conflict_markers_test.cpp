#include "git/cli/staged_conflict_markers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "git/cli/staging.h"
#include "working_copy_test_support.h"

namespace pelmor::git {
namespace {

using StagedConflictMarkers = test::WorkingCopyTest;

std::vector<std::string> described(const std::vector<MarkedFile>& files) {
  std::vector<std::string> lines;
  for (const auto& file : files) lines.push_back(file.path + " " + std::to_string(file.markers));
  return lines;
}

// A file staged as it came out of the merge keeps its three marker lines and is told; a file whose
// markers were taken out is not, and neither is a file that was never in conflict but holds a line
// that looks like one (a heading underline).
TEST_F(StagedConflictMarkers, OnlyResolvedFilesThatKeepTheirMarkers) {
  write("b.txt", "base b\n");
  make_diverged_branches();
  git({"checkout", "--quiet", "topic"});
  write("b.txt", "topic b\n");
  fixture.commit_all(repo, "topic b");
  git({"checkout", "--quiet", "main"});
  write("b.txt", "main b\n");
  fixture.commit_all(repo, "main b");
  expect_conflict({"merge", "topic"});
  EXPECT_TRUE(staged_conflict_markers(repo).empty()) << "nothing is resolved yet";

  write("b.txt", "both b\n");
  write("heading.rst", "Title\n=======\n");
  ASSERT_TRUE(stage_files({.repo_path = repo.string(), .files = {"a.txt", "b.txt", "heading.rst"}}));
  EXPECT_EQ(described(staged_conflict_markers(repo)), std::vector<std::string>{"a.txt 3"});

  write("a.txt", "main\ntopic\n");
  ASSERT_TRUE(stage_files({.repo_path = repo.string(), .files = {"a.txt"}}));
  EXPECT_TRUE(staged_conflict_markers(repo).empty());
}

TEST_F(StagedConflictMarkers, ARebaseStopTellsItsMarkersToo) {
  make_diverged_branches();
  git({"checkout", "--quiet", "topic"});
  expect_conflict({"rebase", "main"});
  ASSERT_TRUE(stage_files({.repo_path = repo.string(), .files = {"a.txt"}}));
  EXPECT_EQ(described(staged_conflict_markers(repo)), std::vector<std::string>{"a.txt 3"});
}

}  // namespace
}  // namespace pelmor::git
