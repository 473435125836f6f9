/*
 * Runs pull_branch against real repositories and checks what becomes of a branch that the pull may
 * move without checking it out. The table test builds a fresh scene for each case, lets the case
 * alter it, pulls, and then compares the outcome text, the tip of side and the state of the
 * checked-out work tree with what they were. The other two tests look at the fetch itself: it also
 * moves the remote-tracking branch, and for an upstream in the same repository it reads from "."
 * alone. Where git's runs matter, the logging git is put in place after the setup, so that the log
 * cannot hold the setup's runs.
 */
#include "git/cli/branch_pull.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sync_test_support.h"

namespace pelmor::git {
namespace {

using test::SyncScene;

// The branch's new state, or the display text of the refusal.
std::string outcome(const std::expected<BranchPullResult, GitError>& result) {
  if (!result) return display_text(result.error());
  switch (result->state) {
    case BranchPullState::updated:
      return "updated";
    case BranchPullState::up_to_date:
      return "up-to-date";
    case BranchPullState::ahead_only:
      return "ahead-only";
  }
  return {};
}

// A commit on `branch` made without checking it out.
void commit_on(SyncScene& s, const std::string& branch) {
  // The new commit reuses the branch's own tree and has the branch as its parent, so the branch
  // gains one commit while the index and the work tree stay as they are.
  std::string commit = s.git({"commit-tree", branch + "^{tree}", "-p", branch, "-m", "side work"});
  // commit-tree ends its output with a newline, which must not become part of the object id given
  // to update-ref.
  commit.pop_back();
  s.git({"update-ref", "refs/heads/" + branch, commit});
}

// "side" tracks origin/main while main is checked out, with a staged and an unstaged change.
void with_side_branch(SyncScene& s) {
  s.git({"branch", "--track", "side", "origin/main"});
  // These two changes give the later status comparison something to lose: a pull that touched the
  // index or the work tree would alter one of the two lines.
  s.fixture.write_file(s.repo, "a.txt", "unstaged\n");
  s.fixture.write_file(s.repo, "staged.txt", "staged\n");
  s.git({"add", "staged.txt"});
}

TEST(BranchPull, EachOutcome) {
  const struct {
    std::string name;
    std::function<void(SyncScene&)> setup;
    std::string branch;
    std::string outcome;
    bool side_at_upstream = false;  // afterwards side points at what the remote's main holds
  } cases[] = {
      {"behind", [](SyncScene& s) { s.commit_upstream(2, false); }, "side", "updated", true},
      {"level", [](SyncScene&) {}, "side", "up-to-date", true},
      {"ahead", [](SyncScene& s) { commit_on(s, "side"); }, "side", "ahead-only"},
      {"both", [](SyncScene& s) { commit_on(s, "side"), s.commit_upstream(1, false); }, "side",
       "Invalid input: PELMOR_BRANCH_DIVERGENT"},
      {"the current branch", [](SyncScene& s) { s.commit_upstream(1, false); }, "main",
       "Invalid input: PELMOR_BRANCH_CHECKED_OUT"},
      {"open in another work tree",
       [](SyncScene& s) {
         // side is now checked out in a second work tree, not in the one the pull is given, so
         // looking at this work tree's HEAD alone would not find it.
         s.git({"worktree", "add", "--quiet", (s.fixture.root() / "second").string(), "side"});
         s.commit_upstream(1, false);
       },
       "side", "Invalid input: PELMOR_BRANCH_CHECKED_OUT"},
      {"no such branch", [](SyncScene&) {}, "nothing", "Invalid input: PELMOR_BRANCH_INVALID"},
      {"an invalid name", [](SyncScene&) {}, "side..x", "Invalid input: PELMOR_BRANCH_INVALID"},
      {"no upstream", [](SyncScene& s) { s.git({"branch", "--unset-upstream", "side"}); }, "side",
       "Invalid input: PELMOR_BRANCH_NO_UPSTREAM"},
      {"merged from outside refs/heads/", [](SyncScene& s) { s.git({"config", "branch.side.merge", "refs/tags/v1"}); },
       "side", "Invalid input: PELMOR_BRANCH_NO_UPSTREAM"},
      {"a remote that is gone", [](SyncScene& s) { s.git({"config", "branch.side.remote", "gone"}); }, "side",
       "Invalid input: PELMOR_BRANCH_UPSTREAM_MISSING"},
      {"an upstream deleted on the remote",
       [](SyncScene& s) {
         // The order matters: the remote branch must exist for the fetch to create
         // origin/short-lived and for side to track it. Deleting it on the remote afterwards
         // leaves the local origin/short-lived behind, so only asking the remote shows that the
         // upstream is gone.
         s.fixture.git(s.remote.other_clone, {"push", "--quiet", "origin", "main:refs/heads/short-lived"});
         s.git({"fetch", "--quiet", "origin"});
         s.git({"branch", "--force", "--track", "side", "origin/short-lived"});
         s.fixture.git(s.remote.other_clone, {"push", "--quiet", "origin", ":refs/heads/short-lived"});
       },
       "side", "Invalid input: PELMOR_BRANCH_UPSTREAM_MISSING"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SyncScene scene;
    with_side_branch(scene);
    c.setup(scene);
    // Taken after the setup, since a case may itself move side or add commits; what follows then
    // measures the pull alone.
    const std::string status = scene.git({"status", "--porcelain=v1"});
    const std::string head = scene.rev("HEAD");
    const std::string side_before = scene.rev("side");
    const test::LoggingGit logging(scene.fixture.root() / "stub");
    EXPECT_EQ(outcome(pull_branch({.repo_path = scene.r(), .branch_name = c.branch})), c.outcome);
    const std::string upstream = scene.fixture.git(scene.remote.bare, {"rev-parse", "main"});
    // git's output ends in a newline that rev() does not return, hence the shortened copy. In
    // "behind" side must reach the remote's two new commits; in "ahead" it must keep its own
    // commit.
    EXPECT_EQ(scene.rev("side"), c.side_at_upstream ? upstream.substr(0, upstream.size() - 1) : side_before);
    // These refusals need only local facts, so they must come without a fetch. DIVERGENT and
    // UPSTREAM_MISSING are left out, because new upstream commits or a branch deleted on the
    // remote show only by asking the remote.
    const bool before_fetch =
        c.outcome.ends_with("CHECKED_OUT") || c.outcome.ends_with("INVALID") || c.outcome.ends_with("NO_UPSTREAM");
    if (before_fetch) {
      EXPECT_EQ(logging.calls().find("fetch"), std::string::npos) << logging.calls();
    }
    EXPECT_EQ(scene.git({"status", "--porcelain=v1"}), status);
    EXPECT_EQ(scene.rev("HEAD"), head);
    // The pull's temporary refs must be gone after refusals as well as after updates.
    EXPECT_EQ(scene.git({"for-each-ref", "refs/pelmor/fetch/"}), "");
  }
}

TEST(BranchPull, AFetchAlsoMovesTheRemoteTrackingBranch) {
  SyncScene scene;
  with_side_branch(scene);
  // The push comes from another clone, so origin/main here is still the old commit until the pull
  // fetches.
  const std::string upstream = test::push_as_other_user(scene.fixture, scene.remote, "b.txt", "b\n");
  ASSERT_EQ(outcome(pull_branch({.repo_path = scene.r(), .branch_name = "side"})), "updated");
  EXPECT_EQ(scene.rev("origin/main"), upstream);
  EXPECT_EQ(scene.rev("side"), upstream);
}

TEST(BranchPull, AnUpstreamInThisRepositoryIsFetchedFromItAlone) {
  SyncScene scene;
  scene.git({"branch", "--track", "follower", "main"});
  // follower stays where main was, one commit behind its upstream, so the pull has something to
  // move.
  scene.commit_locally(1);
  const test::LoggingGit logging(scene.fixture.root() / "stub");
  EXPECT_EQ(outcome(pull_branch({.repo_path = scene.r(), .branch_name = "follower"})), "updated");
  EXPECT_EQ(scene.rev("follower"), scene.rev("main"));
  const std::string calls = logging.calls();
  // The upstream's remote is ".", this repository itself, so there is no remote URL to look up.
  EXPECT_EQ(calls.find("remote get-url"), std::string::npos) << calls;
  // The empty --refmap= makes git ignore configured refspecs, so the one on the command line alone
  // decides which refs are written. The search stops at the prefix and leaves the rest of the
  // temporary ref's name open.
  const std::size_t fetch =
      calls.find("fetch --no-tags --no-write-fetch-head --refmap= . +refs/heads/main:refs/pelmor/fetch/");
  ASSERT_NE(fetch, std::string::npos) << calls;
  const std::string fetch_line = calls.substr(fetch, calls.find('\n', fetch) - fetch);
  // No space after the destination means that the refspec is the last argument, so nothing else is
  // fetched along with main.
  EXPECT_EQ(fetch_line.find(' ', fetch_line.find("refs/pelmor/fetch/")), std::string::npos) << fetch_line;
  EXPECT_EQ(scene.git({"for-each-ref", "refs/pelmor/fetch/"}), "");
}

}  // namespace
}  // namespace pelmor::git
