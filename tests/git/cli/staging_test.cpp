#include "git/cli/staging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "working_copy_test_support.h"

namespace pelmor::git {
namespace {

using Strings = std::vector<std::string>;
using namespace std::string_literals;

class Staging : public test::WorkingCopyTest {
 public:
  Strings staged() {
    Strings paths;
    std::string out = git({"diff", "--cached", "--name-only", "-z"});
    for (std::size_t start = 0; start < out.size();) {
      const auto end = out.find('\0', start);
      paths.push_back(out.substr(start, end - start));
      start = end + 1;
    }
    return paths;
  }

  std::string outcome(const std::expected<OperationResult, GitError>& result) {
    return result ? result->message : display_text(result.error());
  }

  StageFilesRequest files(Strings paths) { return {.repo_path = repo.string(), .files = std::move(paths)}; }
};

TEST_F(Staging, ListedFilesAreStagedLiterally) {
  for (const auto& name : {"*.txt", "a.txt", "b.txt", " spaced "}) write(name, "x\n");
  const auto result = stage_files(files({"*.txt", " spaced ", "", "   "}));
  ASSERT_TRUE(result) << outcome(result);
  EXPECT_EQ(result->message, "Staged 2 file(s) in " + repo.string());
  EXPECT_FALSE(result->output);
  EXPECT_EQ(result->repo_path, repo.string());
  EXPECT_EQ(result->backend_used, "git-cli");
  EXPECT_EQ(staged(), (Strings{" spaced ", "*.txt"}));

  EXPECT_EQ(outcome(stage_files(files({" ", ""}))), "Invalid input: No files selected for staging");
  EXPECT_EQ(outcome(stage_files(files({"a.txt\0b.txt"s}))), "Invalid input: File paths cannot contain NUL characters");
  EXPECT_EQ(staged(), (Strings{" spaced ", "*.txt"}));
}

TEST_F(Staging, UnstagingKeepsNamesAsGivenAndMatchesThemLiterally) {
  for (const auto& name : {"*.txt", "a.txt", "b.txt", "trail.txt "}) write(name, "x\n");
  fixture.commit_all(repo, "first");
  for (const auto& name : {"*.txt", "a.txt", "b.txt", "trail.txt "}) write(name, "changed\n");
  git({"add", "-A"});

  const auto result = unstage_files(files({"*.txt", "trail.txt ", ""}));
  EXPECT_EQ(outcome(result), "Unstaged 2 file(s) in " + repo.string());
  EXPECT_EQ(staged(), (Strings{"a.txt", "b.txt"}));
  EXPECT_EQ(read("*.txt"), "changed\n");

  EXPECT_EQ(outcome(unstage_file({.repo_path = repo.string(), .file_path = "a.txt"})), "Unstaged a.txt");
  EXPECT_EQ(staged(), (Strings{"b.txt"}));
  EXPECT_EQ(outcome(unstage_files(files({"", " "}))), "Invalid input: No files selected for unstaging");
  EXPECT_EQ(outcome(unstage_files(files({"b\0x"s}))), "Invalid input: File paths cannot contain NUL characters");

  EXPECT_EQ(outcome(stage_all({.repo_path = repo.string()})), "Staged all files");
  EXPECT_EQ(staged(), (Strings{"*.txt", "a.txt", "b.txt", "trail.txt "}));
  EXPECT_EQ(outcome(unstage_all({.repo_path = repo.string()})), "Unstaged all files");
  EXPECT_TRUE(staged().empty());
}

TEST_F(Staging, EachPathIsTakenAsGiven) {
  make_twin_files();
  EXPECT_EQ(outcome(stage_files(files({" lead.txt"}))), "Staged 1 file(s) in " + repo.string());
  EXPECT_EQ(staged(), (Strings{" lead.txt"}));
  EXPECT_EQ(outcome(unstage_file({.repo_path = repo.string(), .file_path = " lead.txt"})), "Unstaged  lead.txt");
  EXPECT_TRUE(staged().empty());
  git({"add", "-A"});
  EXPECT_EQ(outcome(unstage_files(files({" lead.txt"}))), "Unstaged 1 file(s) in " + repo.string());
  EXPECT_EQ(staged(), (Strings{"lead.txt"}));
  EXPECT_EQ(outcome(unstage_file({.repo_path = repo.string(), .file_path = "\t "})),
            "Invalid input: File path is required");
}

TEST_F(Staging, WithoutACommitUnstagingTakesFilesOutOfTheIndex) {
  for (const auto& name : {"a.txt", "b.txt", "c.txt"}) write(name, "x\n");
  git({"add", "-A"});
  EXPECT_EQ(outcome(unstage_file({.repo_path = repo.string(), .file_path = "a.txt"})), "Unstaged a.txt");
  EXPECT_EQ(outcome(unstage_files(files({"b.txt"}))), "Unstaged 1 file(s) in " + repo.string());
  EXPECT_EQ(git({"ls-files"}), "c.txt\n");
  EXPECT_EQ(outcome(unstage_all({.repo_path = repo.string()})), "Unstaged all files");
  EXPECT_EQ(git({"ls-files"}), "");
  EXPECT_EQ(read("a.txt"), "x\n");
}

TEST_F(Staging, ABrokenHeadIsRefusedBeforeUnstaging) {
  write("a.txt", "x\n");
  fixture.commit_all(repo, "first");
  write(".git/refs/heads/main", "garbage\n");
  EXPECT_EQ(outcome(unstage_all({.repo_path = repo.string()})),
            "Invalid input: This repository has a broken HEAD ref - the clone was likely interrupted. Delete the "
            "directory and re-clone.");
}

}  // namespace
}  // namespace pelmor::git
