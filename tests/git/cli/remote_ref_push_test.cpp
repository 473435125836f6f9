#include "git/cli/remote_ref_push.h"

#include <gtest/gtest.h>

#include <string>

#include "cli_test_support.h"
#include "ref_test_support.h"

namespace pelmor::git {
namespace {

using test::attempt_outcome;
using test::message_or_error;

class RemoteRefPush : public test::RefTest {
 protected:
  RemoteRefPush() { git({"tag", "v1"}); }
  std::string r() const { return repo.string(); }
  std::filesystem::path remote = add_origin();
};

TEST_F(RemoteRefPush, ARefusingPrePushHookIsAReplyAndSkippingHooksPushes) {
  test::write_script(repo / ".git" / "hooks", "pre-push", "echo no pushing >&2\nexit 1");
  const PushTagRequest request{.repo_path = r(), .remote = " origin ", .tag_name = " v1 "};
  auto refused = push_tag_with_progress(request, false, {});
  ASSERT_TRUE(refused) << display_text(refused.error());
  const auto& rejection = std::get<GitHookFailure>(refused->value);
  EXPECT_EQ(rejection.hook_name, "pre-push");
  EXPECT_EQ(rejection.exit_status, 1);
  EXPECT_TRUE(rejection.bypass_supported);
  EXPECT_NE(rejection.output.value_or("").find("no pushing"), std::string::npos);
  EXPECT_EQ(refs(remote, "refs/tags"), "");

  const test::LoggingGit logging(fixture.root() / "stub");
  EXPECT_EQ(attempt_outcome(push_tag_with_progress(request, true, {})), "Pushed tag 'v1' to 'origin'");
  EXPECT_NE(logging.calls().find("push --no-verify --end-of-options origin refs/tags/v1\n"), std::string::npos)
      << logging.calls();
  EXPECT_EQ(refs(remote, "refs/tags"), "refs/tags/v1\n");
}

TEST_F(RemoteRefPush, DeletingARemoteTagLeavesABranchOfTheSameNameAlone) {
  git({"tag", "stable"});
  git({"push", "--quiet", "origin", "refs/tags/stable", "main:refs/heads/stable"});
  EXPECT_EQ(attempt_outcome(delete_remote_tag_with_progress(
                {.repo_path = r(), .remote = "origin", .tag_name = "stable"}, false, {})),
            "Deleted tag 'stable' from remote 'origin'");
  EXPECT_EQ(refs(remote, "refs/"), "refs/heads/main\nrefs/heads/stable\n");
  git({"push", "--quiet", "origin", "refs/tags/stable"});
  EXPECT_EQ(message_or_error(delete_remote_tag({.repo_path = r(), .remote = "origin", .tag_name = "stable"})),
            "Deleted tag 'stable' from remote 'origin'");
  EXPECT_EQ(refs(remote, "refs/"), "refs/heads/main\nrefs/heads/stable\n");
}

TEST_F(RemoteRefPush, DeletingARemoteBranchNamesItInFullAndABranchAlreadyGoneIsSaidSo) {
  git({"push", "--quiet", "origin", "refs/tags/v1", "main:refs/heads/v1", "main:refs/heads/x"});
  EXPECT_EQ(message_or_error(delete_remote_branch({.repo_path = r(), .remote = "origin", .branch = " v1 "})),
            "Deleted remote branch 'origin/v1'");
  EXPECT_EQ(attempt_outcome(
                delete_remote_branch_with_progress({.repo_path = r(), .remote = "origin", .branch = "x"}, false, {})),
            "Deleted remote branch 'origin/x'");
  EXPECT_EQ(refs(remote, "refs/"), "refs/heads/main\nrefs/tags/v1\n");
  EXPECT_EQ(attempt_outcome(
                delete_remote_branch_with_progress({.repo_path = r(), .remote = " origin ", .branch = "x"}, false, {})),
            "Invalid input: Branch 'x' no longer exists on remote 'origin'. Try fetching to refresh the branch list.");
}

TEST_F(RemoteRefPush, NamesAreCheckedBeforeGitRuns) {
  const test::LoggingGit logging(fixture.root() / "stub");
  EXPECT_EQ(message_or_error(delete_remote_branch({.repo_path = r(), .remote = "-x", .branch = " "})),
            "Invalid input: Branch name cannot be empty");
  EXPECT_EQ(message_or_error(delete_remote_branch({.repo_path = r(), .remote = "-x", .branch = "b"})),
            "Invalid input: Remote name cannot start with '-'");
  EXPECT_EQ(attempt_outcome(push_tag_with_progress({.repo_path = r(), .remote = "origin", .tag_name = "-f"}, true, {})),
            "Invalid input: Tag name cannot start with '-'");
  EXPECT_EQ(
      attempt_outcome(delete_remote_tag_with_progress({.repo_path = r(), .remote = "a b", .tag_name = "v1"}, true, {})),
      "Invalid input: Remote name cannot contain whitespace");
  EXPECT_EQ(logging.calls().find("push"), std::string::npos) << logging.calls();
}

}  // namespace
}  // namespace pelmor::git
