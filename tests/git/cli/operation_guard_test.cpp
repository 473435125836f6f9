/*
 * Checks that ensure_no_active_branch_operation refuses branch work while git has a merge, rebase,
 * cherry-pick or revert unfinished. The states come from real conflicting commands or from marker
 * files placed in .git by hand. guard_outcome turns each answer into one string, so that passing
 * and refusing compare alike.
 */
#include "git/cli/operation_guard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "cli_test_support.h"
#include "working_copy_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

std::string guard_outcome(const std::expected<void, GitError>& guarded) {
  return guarded ? "free" : display_text(guarded.error());
}

class OperationGuard : public test::WorkingCopyTest {};

TEST_F(OperationGuard, EachStateThatGitLeavesStopsBranchWork) {
  make_diverged_branches();
  // main's last change is reverted below while a later one holds its line.
  write("a.txt", "main again\n");
  fixture.commit_all(repo, "main again");
  EXPECT_EQ(guard_outcome(ensure_no_active_branch_operation(repo, "switch branches")), "free");
  const struct {
    std::vector<std::string> start;
    std::string expected;
  } cases[] = {
      {{"merge", "topic"}, "Invalid input: Cannot switch branches while a merge is in progress"},
      {{"rebase", "topic"}, "Invalid input: Cannot switch branches while a rebase is in progress"},
      {{"cherry-pick", "topic"}, "Invalid input: Cannot switch branches while a cherry-pick is in progress"},
      {{"revert", "--no-edit", "HEAD~1"}, "Invalid input: Cannot switch branches while a revert is in progress"},
  };
  for (const auto& c : cases) {
    // The conflict leaves the operation open until the abort, which reuses the subcommand:
    // {"merge", "topic"} ends with "merge --abort". Without it the next case would start inside
    // the previous operation.
    expect_conflict(c.start);
    EXPECT_EQ(guard_outcome(ensure_no_active_branch_operation(repo, "switch branches")), c.expected);
    git({c.start.front(), "--abort"});
    EXPECT_EQ(guard_outcome(ensure_no_active_branch_operation(repo, "switch branches")), "free") << c.expected;
  }
}

TEST_F(OperationGuard, AMergeIsReportedBeforeARebaseAndGitIsAskedOnce) {
  write("a.txt", "base\n");
  fixture.commit_all(repo, "base");
  std::ofstream(repo / ".git" / "MERGE_HEAD") << fixture.git(repo, {"rev-parse", "HEAD"});
  fs::create_directories(repo / ".git" / "rebase-merge");
  std::ofstream(repo / ".git" / "REVERT_HEAD") << fixture.git(repo, {"rev-parse", "HEAD"});
  // Logging starts after the setup's own git calls, so the single rev-parse belongs to the guard,
  // which has to find all markers from that one answer.
  const test::LoggingGit logging(fixture.root() / "stub");
  EXPECT_EQ(guard_outcome(ensure_no_active_branch_operation(repo, "create a branch")),
            "Invalid input: Cannot create a branch while a merge is in progress");
  EXPECT_EQ(logging.calls(), "rev-parse --absolute-git-dir\n");
}

TEST_F(OperationGuard, ALinkedWorktreeInAMergeIsGuardedToo) {
  make_diverged_branches();
  const fs::path linked = fixture.root() / "linked";
  git({"worktree", "add", "--quiet", "-b", "other", linked.string(), "main"});
  // In a linked worktree .git is a file that points to the real git directory, so a marker looked
  // up below it as a folder would be missed.
  ASSERT_TRUE(fs::is_regular_file(linked / ".git"));
  ASSERT_FALSE(fixture.run_git(linked, {"merge", "topic"}).succeeded());
  EXPECT_EQ(guard_outcome(ensure_no_active_branch_operation(linked, "delete a branch")),
            "Invalid input: Cannot delete a branch while a merge is in progress");
  // MERGE_HEAD belongs to one worktree, so the merge in the linked one leaves the main one free.
  EXPECT_EQ(guard_outcome(ensure_no_active_branch_operation(repo, "delete a branch")), "free");
}

}  // namespace
}  // namespace pelmor::git
