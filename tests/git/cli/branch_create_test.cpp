/*
 * Checks how a branch is created, optionally checked out and set to track a remote branch, against
 * a real repository with an origin. Most cases compare the message or error text and then look at
 * the refs, because a refusal should leave no branch, with one exception for tracking. Some put a
 * logging git in front of the real one, to see which commands ran and in what order. The variant
 * with progress returns an attempt that holds the result and, where a hook failed, a warning.
 */
#include "git/cli/branch_create.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_test_support.h"
#include "ref_test_support.h"

namespace pelmor::git {
namespace {

using test::message_or_error;

class BranchCreate : public test::RefTest {
 protected:
  BranchCreate() {
    add_origin();
    // Pushes main under two other names, so these branches exist on origin and, after the fetch,
    // as remote-tracking refs, but not as local branches.
    git({"push", "--quiet", "origin", "main:topic", "main:feature/x"});
    git({"fetch", "--quiet", "origin"});
  }

  CreateBranchRequest request(std::string name) const {
    return {.repo_path = repo.string(), .branch_name = std::move(name)};
  }
  std::string head() { return git({"symbolic-ref", "--short", "HEAD"}); }
  std::string upstream_of(const std::string& branch) {
    // Takes the output whether or not git succeeds, so a branch without an upstream gives an empty
    // string.
    return fixture.run_git(repo, {"rev-parse", "--abbrev-ref", branch + "@{upstream}"}).stdout_text();
  }
};

TEST_F(BranchCreate, TrackingAndCheckoutRunTheCheckoutThenSetTheUpstream) {
  const test::LoggingGit logging(fixture.root() / "stub");
  auto r = request("topic");
  r.base_ref = " origin/topic ";
  r.track_remote = r.checkout_after_creation = true;
  EXPECT_EQ(message_or_error(create_branch(r)),
            "Created branch 'topic' and set to track 'origin/topic' and checked out");
  const std::string calls = logging.calls();
  // The closing "--" makes git read origin/topic as a commit and not as a file path. In the next
  // command, --end-of-options keeps a branch name from being read as an option.
  const auto checkout = calls.find("checkout -b topic origin/topic --\n");
  const auto upstream = calls.find("branch --set-upstream-to origin/topic --end-of-options topic\n");
  ASSERT_NE(checkout, std::string::npos) << calls;
  ASSERT_NE(upstream, std::string::npos) << calls;
  EXPECT_LT(checkout, upstream);
  EXPECT_EQ(head(), "topic\n");
  EXPECT_EQ(upstream_of("topic"), "origin/topic\n");
}

TEST_F(BranchCreate, MatchingTheTrackingBranchNamesTheBranchOrRefusesBeforeAnyChange) {
  const struct {
    std::optional<std::string> base;
    std::string expected;
  } cases[] = {
      {"refs/remotes/origin/feature/x", "Created branch 'feature/x'"},
      {"origin/HEAD", "Invalid input: Cannot derive a local branch name from this remote reference"},
      {"main", "Invalid input: Match tracking branch name requires a remote branch base reference"},
      {std::nullopt, "Invalid input: Match tracking branch name requires a remote branch base reference"},
  };
  // Makes origin/HEAD a ref that exists, so its refusal is about the name that cannot be derived
  // and not about a missing ref.
  git({"remote", "set-head", "origin", "main"});
  for (const auto& c : cases) {
    // A blank name is accepted here because it is derived from the base:
    // refs/remotes/origin/feature/x gives feature/x.
    auto r = request("  ");
    r.base_ref = c.base;
    r.match_tracking_branch = true;
    EXPECT_EQ(message_or_error(create_branch(r)), c.expected) << c.base.value_or("(none)");
  }
  EXPECT_EQ(refs(repo, "refs/heads"), "refs/heads/feature/x\nrefs/heads/main\n");
}

TEST_F(BranchCreate, TrackingABaseThatIsNoRemoteBranchFailsAfterTheBranchIsMade) {
  auto r = request("from-commit");
  // The commit id comes with git's line break at its end, and is still accepted as a base.
  r.base_ref = git({"rev-parse", "HEAD"});
  r.track_remote = true;
  EXPECT_EQ(message_or_error(create_branch(r)),
            "Invalid input: Tracking requires a valid remote branch base reference");
  // A commit is a valid start for a branch, so the branch is made before the tracking step fails.
  // It stays, without an upstream, and a caller that sees this error cannot take it to mean that
  // nothing changed.
  EXPECT_NE(refs(repo, "refs/heads").find("refs/heads/from-commit\n"), std::string::npos);
  EXPECT_EQ(upstream_of("from-commit"), "");
}

TEST_F(BranchCreate, NamesAndBasesThatGitWouldReadAsOptionsAreRefused) {
  // A branch to lose: if the name "-D" and the base "victim" reached git branch, they would delete
  // it. It is made before the logging starts, so its own command is not in the log searched below.
  git({"branch", "victim"});
  const test::LoggingGit logging(fixture.root() / "stub");
  const struct {
    std::string name;
    std::optional<std::string> base;
    bool checkout;
    std::string expected;
  } cases[] = {
      {"x", "-D", false, "Invalid input: Base reference cannot start with '-'"},
      {"x", "-D", true, "Invalid input: Base reference cannot start with '-'"},
      {"-D", "victim", false, "Invalid input: Invalid branch name format"},
      {"", std::nullopt, false, "Invalid input: Branch name cannot be empty"},
      {"a..b", std::nullopt, false, "Invalid input: Invalid branch name format"},
  };
  for (const auto& c : cases) {
    auto r = request(c.name);
    r.base_ref = c.base;
    r.checkout_after_creation = c.checkout;
    EXPECT_EQ(message_or_error(create_branch(r)), c.expected) << c.name;
  }
  // The added line break lets the searches match a command at the start of a line, the first line
  // included.
  const std::string calls = "\n" + logging.calls();
  EXPECT_EQ(calls.find("\nbranch "), std::string::npos) << calls;
  EXPECT_EQ(calls.find("\ncheckout "), std::string::npos) << calls;
  EXPECT_NE(refs(repo, "refs/heads").find("refs/heads/victim\n"), std::string::npos);
}

TEST_F(BranchCreate, ABranchIsNotCreatedDuringAMerge) {
  make_diverged_branches();
  // The conflict stops the merge halfway, which leaves the repository in the state that the guard
  // looks for.
  expect_conflict({"merge", "topic"});
  auto r = request("during");
  EXPECT_EQ(message_or_error(create_branch(r)), "Invalid input: Cannot create a branch while a merge is in progress");
  r.checkout_after_creation = true;
  EXPECT_EQ(test::attempt_outcome(create_branch_with_progress(r, {})),
            "Invalid input: Cannot create a branch while a merge is in progress");
}

TEST_F(BranchCreate, WithProgressAFailingPostCheckoutHookIsAWarningOnACompletedCheckout) {
  // Git runs this hook after it has switched branches, and the hook's exit status becomes that of
  // the checkout. The failure therefore cannot mean that the checkout did not happen, and it is
  // reported as a warning.
  test::write_script(repo / ".git" / "hooks", "post-checkout", "echo from-hook\nexit 1");
  std::vector<CommitProgressEvent> events;
  auto r = request("hooked");
  r.checkout_after_creation = true;
  auto created = create_branch_with_progress(r, [&](const CommitProgressEvent& e) { events.push_back(e); });
  ASSERT_TRUE(created) << display_text(created.error());
  const auto& completed = std::get<GitHookAttemptCompleted<OperationResult>>(created->value);
  EXPECT_EQ(completed.result.message, "Created branch 'hooked' and checked out");
  ASSERT_TRUE(completed.hook_warning);
  EXPECT_EQ(completed.hook_warning->hook_name, "post-checkout");
  EXPECT_EQ(completed.hook_warning->exit_status, 1);
  // The hook ran after the work was done, so there is no bypass to offer.
  EXPECT_FALSE(completed.hook_warning->bypass_supported);
  EXPECT_NE(completed.result.output.value_or("").find("from-hook"), std::string::npos);
  EXPECT_FALSE(events.empty());
  EXPECT_EQ(head(), "hooked\n");
}

TEST_F(BranchCreate, WithProgressButNoCheckoutNoGitRunIsTraced) {
  const auto traced = fixture.root() / "traced.log";
  // The stub notes a call in traced.log only when git's trace variable is set, and then becomes
  // the real git. If the file does not exist at the end, no run had tracing on.
  const test::LoggingGit logging(fixture.root() / "stub", "if [ -n \"$GIT_TRACE2_EVENT\" ]; then echo \"$*\" >> '" +
                                                              traced.string() + "'; fi\nexec \"$REAL_GIT\" \"$@\"");
  std::vector<CommitProgressEvent> events;
  auto created =
      create_branch_with_progress(request("plain"), [&](const CommitProgressEvent& e) { events.push_back(e); });
  ASSERT_TRUE(created) << display_text(created.error());
  const auto& completed = std::get<GitHookAttemptCompleted<OperationResult>>(created->value);
  EXPECT_EQ(completed.result.message, "Created branch 'plain'");
  EXPECT_FALSE(completed.hook_warning);
  EXPECT_FALSE(completed.output_truncated);
  EXPECT_TRUE(events.empty());
  EXPECT_NE(logging.calls().find("branch --end-of-options plain\n"), std::string::npos) << logging.calls();
  EXPECT_FALSE(std::filesystem::exists(traced));
}

}  // namespace
}  // namespace pelmor::git
