#include "git/cli/rebase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "argument_refusals.h"
#include "sequencer_test_support.h"

namespace pelmor::git {
namespace {

using test::message_or_error;

using RebaseAttempt = std::expected<GitHookAttemptResult<RebaseResult>, GitError>;

// "hookRejected <hook>", the completed result's message, or the error's text.
std::string outcome(const RebaseAttempt& attempt) {
  if (!attempt) return display_text(attempt.error());
  if (const auto* rejected = std::get_if<GitHookFailure>(&attempt->value)) return "hookRejected " + rejected->hook_name;
  return std::get<GitHookAttemptCompleted<RebaseResult>>(attempt->value).result.message;
}

const GitHookAttemptCompleted<RebaseResult>& completed(const RebaseAttempt& attempt) {
  return std::get<GitHookAttemptCompleted<RebaseResult>>(attempt->value);
}

class Rebase : public test::SequencerTest {
 protected:
  RebaseRequest onto(std::string target) const { return {.repo_path = repo.string(), .onto = std::move(target)}; }
  RepoRequest here() const { return {.repo_path = repo.string()}; }

  // topic's two commits each change the three files main changed: each stops on three conflicts.
  void make_two_conflicting_steps() {
    diverge({"a.txt", "b.txt", "c.txt"}, {"a.txt", "b.txt", "c.txt"});
    git({"checkout", "--quiet", "topic"});
    for (const auto* file : {"a.txt", "b.txt", "c.txt"}) write(file, "topic again\n");
    fixture.commit_all(repo, "topic again");
  }
  void resolve_all(std::string_view text) {
    for (const auto* file : {"a.txt", "b.txt", "c.txt"}) write(file, text);
    git({"add", "--all"});
  }
};

TEST_F(Rebase, StartsOntoTheTrimmedTargetAndRefusesBeforeGitRuns) {
  diverge({"t.txt"}, {"m.txt"});
  git({"checkout", "--quiet", "topic"});
  const test::LoggingGit logging(fixture.root() / "stub");
  const auto rebased = rebase_start(onto(" main "));
  ASSERT_TRUE(rebased) << display_text(rebased.error());
  EXPECT_EQ(rebased->message, "Rebased current branch onto 'main'");
  EXPECT_TRUE(rebased->success);
  EXPECT_FALSE(rebased->rebase_in_progress);
  EXPECT_NE(logging.calls().find("rebase --end-of-options main\n"), std::string::npos) << logging.calls();
  logging.clear();
  const auto refusals = test::refusal_texts("Rebase target");
  for (const auto& [target, kind] :
       test::hostile_arguments({test::RefusalKind::blank, test::RefusalKind::option, test::RefusalKind::padded})) {
    EXPECT_EQ(message_or_error(rebase_start(onto(target))), refusals.of(kind)) << target;
    EXPECT_EQ(outcome(rebase_start_with_progress(onto(target), {})), refusals.of(kind)) << target;
  }
  EXPECT_EQ(logging.calls().find("rebase"), std::string::npos) << logging.calls();
  EXPECT_FALSE(std::filesystem::exists(repo / "pwned"));
  leave_state_file("MERGE_HEAD");
  EXPECT_EQ(message_or_error(rebase_start(onto("main"))),
            "Invalid input: Cannot start a rebase while a merge is in progress");
}

TEST_F(Rebase, ConflictsStopTheStartAndAContinueThatStopsAgainIsNoError) {
  make_two_conflicting_steps();
  const auto started = rebase_start(onto("main"));
  ASSERT_TRUE(started) << display_text(started.error());
  EXPECT_FALSE(started->success);
  EXPECT_TRUE(started->has_conflicts);
  EXPECT_TRUE(started->rebase_in_progress);
  EXPECT_EQ(started->conflicted_files, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(started->message, "Rebase conflicts in 3 file(s) - resolve and continue");

  resolve_all("resolved\n");
  const test::LoggingGit logging(fixture.root() / "stub");
  const auto again = rebase_continue(here());
  ASSERT_TRUE(again) << display_text(again.error());
  EXPECT_TRUE(again->has_conflicts);
  EXPECT_TRUE(again->rebase_in_progress);
  EXPECT_NE(logging.calls().find("-c core.editor=true rebase --continue\n"), std::string::npos) << logging.calls();

  resolve_all("resolved again\n");
  const auto done = rebase_continue_with_progress(here(), {});
  ASSERT_EQ(outcome(done), "Rebase complete");
  EXPECT_TRUE(completed(done).result.success);
  EXPECT_FALSE(completed(done).result.rebase_in_progress);
  EXPECT_EQ(git({"log", "--format=%s", "-3"}), "topic again\ntopic change\nmain change\n");
}

// A commit whose change the new base already has is left out: the reply says so, in git's words
// when git says it, and in its own when git is silent (a conflict resolved to the base's side).
TEST_F(Rebase, ACommitLeftOutIsSaid) {
  diverge({"a.txt"}, {"a.txt"});
  git({"checkout", "--quiet", "topic"});
  const std::string topic_commit = git({"log", "-1", "--format=%h %s"});
  ASSERT_TRUE(rebase_start(onto("main")));
  write("a.txt", "main\n");
  git({"add", "a.txt"});
  const auto resolved = rebase_continue_with_progress(here(), {});
  EXPECT_EQ(outcome(resolved), "Rebase complete\nDropped " + topic_commit.substr(0, topic_commit.size() - 1) +
                                   ": with its conflict resolved it had no changes left to commit");
  EXPECT_EQ(git({"log", "--format=%s", "-2"}), "main change\nbase of both\n");

  // The same change made on both sides, beside another change on main: git drops it and says so.
  git({"checkout", "--quiet", "-b", "again", "main~1"});
  write("a.txt", "same\n");
  fixture.commit_all(repo, "same change");
  git({"checkout", "--quiet", "main"});
  write("a.txt", "same\n");
  write("b.txt", "main only\n");
  fixture.commit_all(repo, "same change and more");
  git({"checkout", "--quiet", "again"});
  const auto started = rebase_start_with_progress(onto("main"), {});
  const std::string said = outcome(started);
  EXPECT_TRUE(said.starts_with("Rebased current branch onto 'main'\ndropping ")) << said;
  EXPECT_TRUE(said.ends_with(" same change -- patch contents already upstream")) << said;
}

TEST_F(Rebase, TheFollowedStartStopsOnConflictsAndAbortRestores) {
  make_two_conflicting_steps();
  const std::string before = head();
  const auto started = rebase_start_with_progress(onto("main"), {});
  ASSERT_EQ(outcome(started), "Rebase conflicts in 3 file(s) - resolve and continue");
  EXPECT_TRUE(completed(started).result.rebase_in_progress);
  EXPECT_EQ(message_or_error(rebase_abort(here())), "Rebase aborted");
  EXPECT_EQ(head(), before);
  EXPECT_EQ(message_or_error(rebase_abort(here())), "Invalid input: No rebase in progress to abort");
  EXPECT_EQ(message_or_error(rebase_continue(here())), "Invalid input: No rebase in progress to continue");
  EXPECT_EQ(outcome(rebase_continue_with_progress(here(), {})), "Invalid input: No rebase in progress to continue");
}

TEST_F(Rebase, AFailingPreRebaseHookRefusesWithoutBypassAPostRewriteHookWarns) {
  make_two_conflicting_steps();
  hook("pre-rebase", "echo not-now\nexit 1");
  const auto refused = rebase_start_with_progress(onto("main"), {});
  ASSERT_EQ(outcome(refused), "hookRejected pre-rebase");
  const auto& failure = std::get<GitHookFailure>(refused->value);
  EXPECT_FALSE(failure.bypass_supported);
  EXPECT_NE(failure.output.value_or("").find("not-now"), std::string::npos);
  EXPECT_FALSE(has_state_file("rebase-merge"));

  std::filesystem::remove(repo / ".git" / "hooks" / "pre-rebase");
  hook("post-rewrite", "exit 1");
  ASSERT_TRUE(rebase_start(onto("main")));
  resolve_all("resolved\n");
  ASSERT_TRUE(rebase_continue(here()));
  resolve_all("resolved again\n");
  const auto done = rebase_continue_with_progress(here(), {});
  ASSERT_EQ(outcome(done), "Rebase complete");
  ASSERT_TRUE(completed(done).hook_warning);
  EXPECT_EQ(completed(done).hook_warning->hook_name, "post-rewrite");
}

// git exits 1 when it refuses to rebase over unstaged changes: that is no rebase.
TEST_F(Rebase, ARefusalOverLocalChangesIsGitsFailure) {
  diverge({"t.txt"}, {"m.txt"});
  git({"checkout", "--quiet", "topic"});
  write("t.txt", "my changes\n");
  for (const auto& text :
       {message_or_error(rebase_start(onto("main"))), outcome(rebase_start_with_progress(onto("main"), {}))}) {
    EXPECT_NE(text.find("Git command failed: git rebase --end-of-options main"), std::string::npos) << text;
    EXPECT_NE(text.find("unstaged changes"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace pelmor::git
