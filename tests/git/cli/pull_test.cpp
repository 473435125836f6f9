/*
 * Pulls into scratch clones and checks the reply, the resulting history and the hooks that were
 * reported. Pulls come in a plain form and a watched form that takes a skip-hooks flag and a
 * progress callback; the outcome overloads reduce both to one string so that tests can compare
 * them alike. The fixture is itself a SyncScene, so a test arranges commits, hooks and settings,
 * then pulls, then inspects HEAD. A LoggingGit is put in place where a test needs the command
 * lines or needs git to misbehave, and it has to exist before the pull it observes.
 */
#include "git/cli/pull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "git/cli/sequencer_probes.h"
#include "sync_test_support.h"

namespace pelmor::git {
namespace {

using test::SyncScene;

using PullAttempt = std::expected<GitHookAttemptResult<OperationResult>, GitError>;

// Needs an attempt that holds a value, so tests assert that first; a hook rejection in it makes
// std::get throw. The reference points into the attempt, which must outlive it.
const GitHookAttemptCompleted<OperationResult>& completed(const PullAttempt& attempt) {
  return std::get<GitHookAttemptCompleted<OperationResult>>(attempt->value);
}

// The completed reply's message, "hookRejected <hook>", or the display text of the error.
std::string outcome(const PullAttempt& attempt) {
  // The error has to be ruled out before the value is read, and the hook rejection before
  // completed() is called, which accepts neither.
  if (!attempt) return display_text(attempt.error());
  if (const auto* rejected = std::get_if<GitHookFailure>(&attempt->value)) return "hookRejected " + rejected->hook_name;
  return completed(attempt).result.message;
}

// The plain form has no hook rejection to tell apart. Sharing the name lets one expected string
// serve both forms.
std::string outcome(const std::expected<OperationResult, GitError>& result) {
  return result ? result->message : display_text(result.error());
}

class Pull : public ::testing::Test, public SyncScene {
 protected:
  // main and origin/main changed a.txt apart.
  void diverge_with_conflict() {
    // The other user's commit is fetched but not merged before the local one is made, so both
    // sides change the same file from a common parent and a later merge must conflict.
    test::push_as_other_user(fixture, remote, "a.txt", "theirs\n");
    git({"fetch", "--quiet", "origin"});
    commit_file("a.txt", "ours\n");
  }
  // The events the progress callback received, as "hookStarted <name>" and the like.
  HookProgressCallback recorder() {
    // The callback holds a pointer to the fixture, so it must not be used after the test object is
    // gone. Events of other kinds are dropped.
    return [this](const CommitProgressEvent& event) {
      std::lock_guard lock(mutex);
      if (const auto* started = std::get_if<HookStartedEvent>(&event.value))
        events.push_back("started " + started->hook_name);
      if (std::holds_alternative<CommitOutputEvent>(event.value)) events.push_back("output");
    };
  }
  // Guards events while a pull may be reporting, on whichever thread the callback runs. Tests read
  // the list after the pull has returned.
  std::mutex mutex;
  std::vector<std::string> events;
};

// Runs each strategy against branch states that fit it and ones that do not, in both forms. A
// strategy that does not fit must be refused from the analysis alone, without git being asked to
// pull; the dirty case shows that an untracked file is enough to refuse a merge although the
// upstream has a new commit.
TEST_F(Pull, AStrategyMustFitTheAnalysisBeforeGitPulls) {
  const std::string ff_refusal =
      "Invalid input: Fast-forward pull is only available when the branch is behind its upstream.";
  const struct {
    std::string name;
    std::function<void(SyncScene&)> setup;
    PullStrategy strategy;
    // Also decides which checks follow: a text starting with "Invalid input" marks the case as a
    // refusal.
    std::string outcome;
  } cases[] = {
      {"ff-only, divergent", [](SyncScene& s) { s.commit_locally(1), s.commit_upstream(1); }, PullStrategy::ff_only,
       ff_refusal},
      {"ff-only, ahead only", [](SyncScene& s) { s.commit_locally(1); }, PullStrategy::ff_only, ff_refusal},
      {"rebase, up to date", [](SyncScene&) {}, PullStrategy::rebase,
       "Invalid input: Rebase pull is only available when remote changes need to be integrated."},
      {"merge, up to date", [](SyncScene&) {}, PullStrategy::merge,
       "Invalid input: Merge pull is only available when remote changes need to be integrated."},
      {"merge, dirty", [](SyncScene& s) { s.commit_upstream(1), s.fixture.write_file(s.repo, "new.txt", "x"); },
       PullStrategy::merge, "Invalid input: Merge pull is only available when remote changes need to be integrated."},
      {"ff-only, behind", [](SyncScene& s) { s.commit_upstream(1); }, PullStrategy::ff_only,
       "Fast-forward pull complete."},
      {"rebase, behind", [](SyncScene& s) { s.commit_upstream(1); }, PullStrategy::rebase, "Rebase pull complete."},
      {"rebase, divergent", [](SyncScene& s) { s.commit_locally(1), s.commit_upstream(2); }, PullStrategy::rebase,
       "Rebase pull complete."},
      {"merge, behind", [](SyncScene& s) { s.commit_upstream(1); }, PullStrategy::merge, "Merge pull complete."},
      {"merge, divergent", [](SyncScene& s) { s.commit_locally(2), s.commit_upstream(1); }, PullStrategy::merge,
       "Merge pull complete."},
  };
  for (const bool watched : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name + (watched ? " (watched)" : ""));
      // A new scene for each pass, since a pull that succeeds moves the branch and would spoil the
      // next case.
      SyncScene scene;
      c.setup(scene);
      // Taken before the pull, so the ancestor check below asks about the commit the pull was
      // meant to bring in. That question suits all three strategies, whether HEAD was
      // fast-forwarded, rebased or merged.
      const std::string upstream = scene.rev("origin/main");
      // Installed after the setup and the rev call, so the log starts with the pull under test.
      const test::LoggingGit logging(scene.fixture.root() / "stub");
      bool reported = false;
      const PullStrategyRequest request{.repo_path = scene.r(), .strategy = c.strategy};
      const std::string got =
          watched ? outcome(pull_with_strategy_with_progress(request, false, [&](const auto&) { reported = true; }))
                  : outcome(pull_with_strategy(request));
      EXPECT_EQ(got, c.outcome);
      const bool refused = c.outcome.starts_with("Invalid input");
      // Compares two bools: a refused case must have no "pull" in the log, and an accepted one
      // must have it.
      EXPECT_EQ(logging.calls().find("pull") == std::string::npos, refused) << logging.calls();
      if (refused) {
        // A refusal must also come before any progress event. In the plain form this holds by
        // itself, as no callback is passed.
        EXPECT_FALSE(reported);
      } else {
        // The upstream is now part of the branch.
        EXPECT_TRUE(scene.fixture.run_git(scene.repo, {"merge-base", "--is-ancestor", upstream, "HEAD"}).succeeded());
      }
    }
  }
}

TEST_F(Pull, APlainPullThatConflictsIsTheConflictReply) {
  // The branches have diverged, and current git declines to pull such branches without being told
  // how to join them; this setting makes the plain pull a merge.
  git({"config", "pull.rebase", "false"});
  diverge_with_conflict();
  auto pulled = pull_changes({.repo_path = r()});
  // Git exits with a failure on a conflict, yet the reply is a value: the user has work to finish,
  // and the merge is left open for that.
  ASSERT_TRUE(pulled) << display_text(pulled.error());
  EXPECT_EQ(pulled->message,
            "Pull started a conflict resolution flow. Resolve the conflicts, then continue or complete the operation.");
  EXPECT_TRUE(is_merge_in_progress(repo));
}

TEST_F(Pull, AWatchedPullThatConflictsCompletesWithGitsOutput) {
  diverge_with_conflict();
  auto pulled =
      pull_with_strategy_with_progress({.repo_path = r(), .strategy = PullStrategy::merge}, false, recorder());
  EXPECT_EQ(outcome(pulled),
            "Merge started and needs conflict resolution. Resolve the conflicts, then complete or abort the merge.");
  ASSERT_TRUE(pulled);
  // The completed reply carries git's own output, so the user can see which file conflicts. An
  // absent output becomes an empty string and fails the check.
  EXPECT_NE(completed(pulled).result.output.value_or("").find("CONFLICT"), std::string::npos);
  EXPECT_EQ(completed(pulled).hook_warning, std::nullopt);
  EXPECT_TRUE(is_merge_in_progress(repo));
}

// An open merge after a failed pull does not prove that the pull opened it. Here the merge was
// there beforehand, so both forms must return git's error instead of the conflict reply.
TEST_F(Pull, APullDuringAnUnfinishedMergeIsGitsFailureNotAConflictOfItsOwn) {
  diverge_with_conflict();
  // Leaves a.txt unmerged, which is what makes git refuse the pull that follows.
  ASSERT_FALSE(fixture.run_git(repo, {"merge", "origin/main"}).succeeded());
  commit_upstream(1);
  const std::string head = rev("HEAD");
  const std::string unplain = outcome(pull_changes({.repo_path = r()}));
  // The empty callback is a valid argument: the watched form also runs with nobody listening.
  const std::string watched = outcome(pull_changes_with_progress({.repo_path = r()}, false, {}));
  for (const std::string& text : {unplain, watched}) {
    EXPECT_NE(text.find("Git command failed: git pull"), std::string::npos) << text;
    EXPECT_NE(text.find("unmerged files"), std::string::npos) << text;
  }
  EXPECT_EQ(rev("HEAD"), head);
}

TEST_F(Pull, ARefusingMergeHookIsUndoneAndCanBeSkipped) {
  // With commits on both sides the merge needs a commit of its own, and pre-merge-commit runs just
  // for such a merge, not for a fast-forward.
  commit_locally(1);
  commit_upstream(1);
  const std::string head = rev("HEAD");
  hook("pre-merge-commit", "echo not this merge\nexit 1");
  const PullStrategyRequest request{.repo_path = r(), .strategy = PullStrategy::merge};
  auto refused = pull_with_strategy_with_progress(request, false, recorder());
  ASSERT_EQ(outcome(refused), "hookRejected pre-merge-commit");
  const auto& rejection = std::get<GitHookFailure>(refused->value);
  // A retry without hooks may be offered here, since git can skip this hook; the second half of
  // the test does exactly that.
  EXPECT_TRUE(rejection.bypass_supported);
  EXPECT_EQ(rejection.exit_status, 1);
  EXPECT_NE(rejection.output.value_or("").find("not this merge"), std::string::npos);
  // Git leaves the merge open when this hook fails, so a closed merge and an unmoved HEAD show
  // that the pull cleaned up after the refusal.
  EXPECT_FALSE(is_merge_in_progress(repo));
  EXPECT_EQ(rev("HEAD"), head);
  EXPECT_NE(std::ranges::find(events, "started pre-merge-commit"), events.end());

  const test::LoggingGit logging(fixture.root() / "stub");
  EXPECT_EQ(outcome(pull_with_strategy_with_progress(request, true, {})), "Merge pull complete.");
  // The merge strategy becomes --no-rebase and the skip flag --no-verify. The newline in the
  // searched text makes sure nothing follows them.
  EXPECT_NE(logging.calls().find("pull --no-rebase --no-verify\n"), std::string::npos) << logging.calls();
  // The second parent of a merge commit is the side merged in, so this proves a true merge of the
  // upstream with the refusing hook still installed.
  EXPECT_EQ(rev("HEAD^2"), rev("origin/main"));
}

TEST_F(Pull, AFailingPostMergeHookIsAWarningOnACompletedPull) {
  commit_upstream(1);
  // The odd status 3 shows that the warning reports the hook's own exit status and not a general
  // failure code.
  hook("post-merge", "echo post-merge complains\nexit 3");
  auto pulled = pull_changes_with_progress({.repo_path = r()}, false, {});
  EXPECT_EQ(outcome(pulled), "Pulled latest changes in " + r());
  ASSERT_TRUE(pulled);
  const auto& warning = completed(pulled).hook_warning;
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->hook_name, "post-merge");
  EXPECT_EQ(warning->exit_status, 3);
  // The hook runs once the merge is done, so there is nothing left that a retry without it could
  // achieve.
  EXPECT_FALSE(warning->bypass_supported);
  EXPECT_EQ(rev("HEAD"), rev("origin/main"));
}

TEST_F(Pull, AConfiguredRebaseRefusedByItsHookOffersNoRetry) {
  git({"config", "pull.rebase", "true"});
  // Commits on both sides make this a real rebase; a branch that was merely behind could be
  // fast-forwarded without pre-rebase having a say.
  commit_locally(1);
  commit_upstream(1);
  const std::string head = rev("HEAD");
  hook("pre-rebase", "exit 1");
  auto refused = pull_changes_with_progress({.repo_path = r()}, false, {});
  ASSERT_EQ(outcome(refused), "hookRejected pre-rebase");
  // Unlike the refused merge hook above, this refusal must not offer a retry without hooks, though
  // it too leaves HEAD where it was.
  EXPECT_FALSE(std::get<GitHookFailure>(refused->value).bypass_supported);
  EXPECT_EQ(rev("HEAD"), head);
}

// git fails although a post hook failed too: a success only when the pull moved the branch. The
// stand-ins fail after a failing post-merge hook ran under the run's trace: one without pulling (the
// hook of a merge in a repository of its own), one after a real pull (the hook of ours).
TEST_F(Pull, AFailedPullIsNoSuccessBecauseAPostHookFailed) {
  const auto helper = fixture.init_repository("helper");
  fixture.commit_all(helper, "one");
  fixture.git(helper, {"checkout", "--quiet", "-b", "next"});
  fixture.commit_all(helper, "two");
  fixture.git(helper, {"checkout", "--quiet", "main"});
  test::write_script(helper / ".git" / "hooks", "post-merge", "exit 1");
  // The pull may come after "-c" settings of its run.
  const std::string only_pulls = "case \" $* \" in *\" pull \"*) ;; *) exec \"$REAL_GIT\" \"$@\";; esac\n";
  commit_upstream(1);
  const std::string head = rev("HEAD");
  {
    const test::LoggingGit logging(fixture.root() / "stub", only_pulls + "\"$REAL_GIT\" -C '" + helper.string() +
                                                                "' merge --quiet --ff-only next >/dev/null\nexit 1");
    const std::string text = outcome(pull_changes_with_progress({.repo_path = r()}, false, {}));
    EXPECT_NE(text.find("Git command failed: git pull"), std::string::npos) << text;
    // HEAD did not move, so the failed hook in the trace must not turn git's failure into a
    // success.
    EXPECT_EQ(rev("HEAD"), head);
  }
  hook("post-merge", "exit 1");
  const test::LoggingGit logging(fixture.root() / "stub", only_pulls + "\"$REAL_GIT\" \"$@\"\nexit 1");
  auto pulled = pull_changes_with_progress({.repo_path = r()}, false, {});
  EXPECT_EQ(outcome(pulled), "Pulled latest changes in " + r());
  ASSERT_TRUE(pulled);
  // A missing warning falls back to an empty failure, so the comparison fails instead of reading
  // an absent value.
  EXPECT_EQ(completed(pulled).hook_warning.value_or(GitHookFailure{}).hook_name, "post-merge");
  EXPECT_EQ(rev("HEAD"), rev("origin/main"));
}

TEST_F(Pull, RepliesCarryNoCredentialsOfTheRemote) {
  const test::SmartHttpServer http(fixture, fixture.root());
  // The login is part of the remote's address, which git names in its output when it fetches.
  git({"remote", "set-url", "origin", http.url("origin.git", "ada:s3cret-token")});
  commit_upstream(1, false);
  auto pulled = pull_changes_with_progress({.repo_path = r()}, false, {});
  ASSERT_TRUE(pulled) << display_text(pulled.error());
  const std::string output = completed(pulled).result.output.value_or("");
  // The host must be there first: without it, the missing password could simply mean that the
  // output was empty.
  EXPECT_NE(output.find("127.0.0.1"), std::string::npos) << output;
  EXPECT_EQ(output.find("s3cret"), std::string::npos) << output;
}

}  // namespace
}  // namespace pelmor::git
