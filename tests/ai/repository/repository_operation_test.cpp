/*
 * Checks that repository_operation names the git operation left unfinished in a folder, or gives
 * nothing when there is none. Real conflicts show that the states git leaves behind are
 * recognised, and hand-made entries in .git show which one wins when several exist. A linked
 * worktree is judged by its own state, and a folder outside a repository is an error.
 */
#include "ai/repository/repository_operation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "git_fixture.h"

namespace pelmor::ai {
namespace {

namespace fs = std::filesystem;

// A repository whose branch "other" and main both change the file "f", so that merging, rebasing,
// cherry-picking or reverting across them stops on a conflict.
class RepositoryOperationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    repo = fixture.init_repository();
    fixture.write_file(repo, "f", "base\n");
    fixture.commit_all(repo, "base");
    fixture.git(repo, {"checkout", "-q", "-b", "other"});
    fixture.write_file(repo, "f", "other\n");
    fixture.commit_all(repo, "other");
    fixture.git(repo, {"checkout", "-q", "main"});
    fixture.write_file(repo, "f", "main\n");
    fixture.commit_all(repo, "main");
  }
  // Flattens the result for the comparisons: a failed look-up is recorded as a test failure and
  // then reads as no operation.
  std::optional<std::string> operation(const fs::path& path) {
    auto found = repository_operation(context, path);
    EXPECT_TRUE(found) << found.error().code.text();
    return found.value_or(std::nullopt);
  }
  // The command has to fail, otherwise no operation is left in progress to be named.
  void stop_on_conflict(std::vector<std::string> arguments) {
    EXPECT_FALSE(fixture.run_git(repo, std::move(arguments)).succeeded());
  }

  test::GitFixture fixture;
  fs::path repo;
  OperationContext context;
};

TEST_F(RepositoryOperationTest, NamesTheOperationThatStoppedOnAConflict) {
  EXPECT_EQ(operation(repo), std::nullopt);
  struct Case {
    std::vector<std::string> start;
    std::vector<std::string> abort;
    std::string operation;
  };
  // The two rebase forms keep their state in different folders, rebase-merge and rebase-apply, and
  // both must read as "rebase". HEAD~1 is "base" on either branch, so reverting it clashes with
  // the later change to f.
  const std::vector<Case> cases = {
      {{"merge", "other"}, {"merge", "--abort"}, "merge"},
      {{"rebase", "--merge", "other"}, {"rebase", "--abort"}, "rebase"},
      {{"rebase", "--apply", "other"}, {"rebase", "--abort"}, "rebase"},
      {{"cherry-pick", "other"}, {"cherry-pick", "--abort"}, "cherry-pick"},
      {{"revert", "--no-edit", "HEAD~1"}, {"revert", "--abort"}, "revert"},
  };
  for (const auto& c : cases) {
    if (c.operation == "revert") {
      // Reverting "base" under "main" conflicts once "main" changed the same line.
      fixture.git(repo, {"checkout", "-q", "other"});
    }
    stop_on_conflict(c.start);
    EXPECT_EQ(operation(repo), c.operation) << c.start.front();
    // The abort and the return to main give the next case the same clean start; the check after
    // them proves that no state is left.
    fixture.git(repo, c.abort);
    fixture.git(repo, {"checkout", "-q", "main"});
    EXPECT_EQ(operation(repo), std::nullopt) << c.start.front();
  }
}

TEST_F(RepositoryOperationTest, TheEntriesAreTestedInTheirOrder) {
  const fs::path git_dir = repo / ".git";
  // Existence is enough: the folder is empty and the files hold no commit id. The order shown is
  // merge, rebase, cherry-pick, revert, so adding MERGE_HEAD hides the rebase, and REVERT_HEAD
  // changes nothing while CHERRY_PICK_HEAD is there.
  fs::create_directory(git_dir / "rebase-apply");
  std::ofstream(git_dir / "CHERRY_PICK_HEAD") << "x\n";
  EXPECT_EQ(operation(repo), "rebase");
  std::ofstream(git_dir / "MERGE_HEAD") << "x\n";
  EXPECT_EQ(operation(repo), "merge");
  fs::remove(git_dir / "MERGE_HEAD");
  fs::remove(git_dir / "rebase-apply");
  EXPECT_EQ(operation(repo), "cherry-pick");
  std::ofstream(git_dir / "REVERT_HEAD") << "x\n";
  EXPECT_EQ(operation(repo), "cherry-pick");
}

TEST_F(RepositoryOperationTest, ALinkedWorktreeReadsItsOwnGitDirectory) {
  const fs::path worktree = fixture.root() / "worktree";
  // Git refuses to check out one branch in two worktrees; "other" is free because SetUp went back
  // to main.
  fixture.git(repo, {"worktree", "add", "-q", worktree.string(), "other"});
  fixture.git(worktree, {"config", "user.name", "T"});
  EXPECT_FALSE(fixture.run_git(worktree, {"merge", "main"}).succeeded());
  // The merge state lies in the worktree's own git directory, so the main repository still reports
  // nothing.
  EXPECT_EQ(operation(worktree), "merge");
  EXPECT_EQ(operation(repo), std::nullopt);
}

TEST_F(RepositoryOperationTest, AFolderThatIsNoRepositoryFails) {
  // Made outside the repository folder, because git also searches the parent folders for a
  // repository.
  const fs::path plain = fixture.root() / "plain";
  fs::create_directory(plain);
  auto found = repository_operation(context, plain);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), ai_error(error_code::git_failed));
}

}  // namespace
}  // namespace pelmor::ai
