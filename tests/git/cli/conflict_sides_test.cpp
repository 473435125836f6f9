/*
 * Resolves the same merge conflict once with each side, from one table of cases. Each round
 * resets, merges topic again, accepts a side, checks the message, the file and the index, and
 * aborts the merge for the next round; a blank path must be refused.
 */
#include "git/cli/conflict_sides.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "working_copy_test_support.h"

namespace pelmor::git {
namespace {

using ConflictSides = test::WorkingCopyTest;

TEST_F(ConflictSides, EachSideResolvesTheFile) {
  struct Case {
    std::string name;
    std::function<std::expected<OperationResult, GitError>(const FileRequest&)> accept;
    std::string message;
    std::string content;
  };
  const std::vector<Case> cases = {
      {"ours", conflict_accept_ours, "Accepted ours for a.txt", "main\n"},
      {"theirs", conflict_accept_theirs, "Accepted theirs for a.txt", "topic\n"},
  };
  make_diverged_branches();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    git({"reset", "--quiet", "--hard"});
    expect_conflict({"merge", "topic"});
    auto result = c.accept({.repo_path = repo.string(), .file_path = "a.txt"});
    ASSERT_TRUE(result) << display_text(result.error());
    EXPECT_EQ(result->message, c.message);
    EXPECT_EQ(read("a.txt"), c.content);
    // The mode (6), a space, the object name (40) and a space make 48 characters, so the rest
    // starts at the stage number. Stage 0 alone means the conflict is resolved.
    EXPECT_EQ(git({"ls-files", "--stage", "--", "a.txt"}).substr(48), "0\ta.txt\n");
    git({"merge", "--abort"});
  }
  EXPECT_EQ(display_text(conflict_accept_ours({.repo_path = repo.string(), .file_path = "  "}).error()),
            "Invalid input: File path is required");
}

}  // namespace
}  // namespace pelmor::git
