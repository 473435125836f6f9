/*
 * Checks renaming, deleting and setting the upstream of a branch through the messages that the
 * calls return and the refs that remain. The names are trimmed and checked before git is asked to
 * change anything, and a running merge or cherry-pick is refused before that. What only git can
 * judge, such as an unmerged branch, comes back as a failed command and not as invalid input.
 */
#include "git/cli/branch_edit.h"

#include <gtest/gtest.h>

#include <string>

#include "cli_test_support.h"
#include "ref_test_support.h"

namespace pelmor::git {
namespace {

using test::message_or_error;

class BranchEdit : public test::RefTest {
 protected:
  std::string r() const { return repo.string(); }
};

TEST_F(BranchEdit, RenameChecksTheNamesInOrder) {
  git({"branch", "other"});
  // The rename that succeeds must be last, since it takes away the main that the earlier rows
  // start from. The first row differs only in blanks, so the names are trimmed before they are
  // compared.
  const struct {
    std::string old_name;
    std::string new_name;
    std::string expected;
  } cases[] = {
      {"main", " main ", "Invalid input: New branch name must be different from the current name"},
      {" ", "x", "Invalid input: Branch names cannot be empty"},
      {"missing", "x", "Invalid input: Local branch 'missing' does not exist"},
      {"main", "other", "Invalid input: A branch named 'other' already exists"},
      {"main", "a..b", "Invalid input: Invalid branch name format"},
      {" main ", " trunk ", "Renamed branch 'main' to 'trunk'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message_or_error(rename_branch({.repo_path = r(), .old_name = c.old_name, .new_name = c.new_name})),
              c.expected)
        << c.old_name << " -> " << c.new_name;
  }
  // The refused rows changed nothing: other is still there, and main became trunk through the last
  // row alone.
  EXPECT_EQ(refs(repo, "refs/heads"), "refs/heads/other\nrefs/heads/trunk\n");
}

// The existence checks run git; when git cannot run, that is the answer, not a missing branch.
TEST_F(BranchEdit, RenameWithoutGitSaysGitIsMissing) {
  const std::filesystem::path empty = repo.parent_path() / "no-programs";
  std::filesystem::create_directories(empty);
  // Set after the fixture has used git to build the repository. The folder holds no programs, so
  // the rename finds no git, although main does exist.
  const test::ScopedVariable path("PATH", empty.string());
  EXPECT_EQ(message_or_error(rename_branch({.repo_path = r(), .old_name = "main", .new_name = "trunk"})),
            "Git executable was not found on PATH");
}

TEST_F(BranchEdit, AnUnmergedBranchIsDeletedOnlyWithForce) {
  git({"checkout", "--quiet", "-b", "x"});
  write("b.txt", "unmerged\n");
  fixture.commit_all(repo, "unmerged");
  // Git does not delete the branch that is checked out, so the test has to leave x first.
  // Otherwise the refusal would not be about the unmerged commit.
  git({"checkout", "--quiet", "main"});
  const auto refused = delete_branch({.repo_path = r(), .branch_name = "x"});
  ASSERT_FALSE(refused);
  // Git itself refuses this one, because main lacks the commit on x. With force the same branch
  // goes, and its name may have blanks around it.
  EXPECT_TRUE(std::holds_alternative<GitError::CommandFailed>(refused.error().value));
  EXPECT_EQ(message_or_error(delete_branch({.repo_path = r(), .branch_name = " x ", .force = true})),
            "Deleted branch 'x'");
  EXPECT_EQ(refs(repo, "refs/heads"), "refs/heads/main\n");
  EXPECT_EQ(message_or_error(delete_branch({.repo_path = r(), .branch_name = "-D"})),
            "Invalid input: Branch name cannot start with '-'");
}

TEST_F(BranchEdit, AnUpstreamMustBeFetchedBeforeItIsSet) {
  add_origin();
  git({"branch", "topic"});
  // Starts after the topic branch is made, so that command is not in the log.
  const test::LoggingGit logging(fixture.root() / "stub");
  const auto set = [&](std::string remote, std::string remote_branch) {
    return message_or_error(set_branch_upstream({.repo_path = r(),
                                                 .branch_name = " topic ",
                                                 .remote = std::move(remote),
                                                 .remote_branch = std::move(remote_branch)}));
  };
  EXPECT_EQ(set("origin", "new"),
            "Invalid input: Remote branch 'origin/new' was not found. Fetch or choose a different branch.");
  // The remote-tracking ref is looked up first, so no branch command has run at this point. The
  // check has to stay above the call that succeeds.
  EXPECT_EQ(logging.calls().find("branch "), std::string::npos) << logging.calls();
  EXPECT_EQ(set(" ", "main"), "Invalid input: Remote name cannot be empty");
  EXPECT_EQ(set("origin", ""), "Invalid input: Remote branch name cannot be empty");
  EXPECT_EQ(set(" origin ", " main "), "Set upstream for 'topic' to 'origin/main'");
  EXPECT_EQ(git({"rev-parse", "--abbrev-ref", "topic@{upstream}"}), "origin/main\n");
}

TEST_F(BranchEdit, TheGuardComesFirst) {
  make_diverged_branches();
  // The conflict leaves a cherry-pick in progress, which all three calls below must notice.
  expect_conflict({"cherry-pick", "topic"});
  // Both names are empty, which would be an error of its own. The answer is about the cherry-pick,
  // so the guard runs before the names are checked.
  EXPECT_EQ(message_or_error(rename_branch({.repo_path = r(), .old_name = "", .new_name = ""})),
            "Invalid input: Cannot rename a branch while a cherry-pick is in progress");
  EXPECT_EQ(message_or_error(delete_branch({.repo_path = r(), .branch_name = "topic"})),
            "Invalid input: Cannot delete a branch while a cherry-pick is in progress");
  EXPECT_EQ(message_or_error(set_branch_upstream(
                {.repo_path = r(), .branch_name = "topic", .remote = "origin", .remote_branch = "main"})),
            "Invalid input: Cannot change upstream tracking while a cherry-pick is in progress");
}

}  // namespace
}  // namespace pelmor::git
