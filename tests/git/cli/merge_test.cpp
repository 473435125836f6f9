/*
 * Runs merges and aborts in real repositories and checks both what the caller is told and what
 * state is left behind. merge_branch answers with a result or an error; merge_branch_with_progress
 * adds a third outcome, the rejection by a hook, and outcome() turns all three into one string to
 * compare. The tests prepare branches, in places install a hook or put a script in front of git,
 * then merge and look at MERGE_HEAD, the files or the logged commands. Conflicts leave the merge
 * open, while a rejecting hook has to leave neither an open merge nor a new commit.
 */
#include "git/cli/merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "argument_refusals.h"
#include "sequencer_test_support.h"

namespace pelmor::git {
namespace {

using test::message_or_error;

using MergeAttempt = std::expected<GitHookAttemptResult<MergeResult>, GitError>;

// "hookRejected <hook> bypass|no-bypass", the completed result's message, or the error's text.
std::string outcome(const MergeAttempt& attempt) {
  // Has to come first: the value may be read only when the attempt holds no error.
  if (!attempt) return display_text(attempt.error());
  if (const auto* rejected = std::get_if<GitHookFailure>(&attempt->value))
    return "hookRejected " + rejected->hook_name + (rejected->bypass_supported ? " bypass" : " no-bypass");
  return std::get<GitHookAttemptCompleted<MergeResult>>(attempt->value).result.message;
}

// Call it only for an attempt known to have completed: one that holds an error must not be
// dereferenced, and std::get throws for a hook rejection. The reference points into attempt and
// must not outlive it.
const GitHookAttemptCompleted<MergeResult>& completed(const MergeAttempt& attempt) {
  return std::get<GitHookAttemptCompleted<MergeResult>>(attempt->value);
}

class Merge : public test::SequencerTest {
 protected:
  MergeRequest request(std::string branch = "topic") const {
    return {.repo_path = repo.string(), .branch_name = std::move(branch)};
  }
  RepoRequest here() const { return {.repo_path = repo.string()}; }
  MergeAttempt with_progress(const MergeRequest& merge, bool skip_hooks = false) {
    return merge_branch_with_progress(merge, skip_hooks, {});
  }
};

TEST_F(Merge, OperationsInProgressAreRefusedInOrderButARevertIsNot) {
  diverge({"t.txt"}, {"m.txt"});
  // Each case leaves two states at once, which pins down the order of the checks: merge before
  // rebase, rebase before cherry-pick.
  const struct {
    std::vector<std::string> state_files;
    std::string expected;
  } cases[] = {
      {{"MERGE_HEAD", "rebase-merge"}, "Invalid input: Cannot start merge while another merge is in progress"},
      {{"rebase-apply", "CHERRY_PICK_HEAD"}, "Invalid input: Cannot start merge while a rebase is in progress"},
      {{"CHERRY_PICK_HEAD", "REVERT_HEAD"}, "Invalid input: Cannot start merge while a cherry-pick is in progress"},
  };
  const test::LoggingGit logging(fixture.root() / "stub");
  for (const auto& c : cases) {
    for (const auto& name : c.state_files) leave_state_file(name);
    EXPECT_EQ(message_or_error(merge_branch(request())), c.expected);
    EXPECT_EQ(outcome(with_progress(request())), c.expected);
    // remove_all takes files and folders alike. A state left over could decide the next case.
    for (const auto& name : c.state_files) std::filesystem::remove_all(repo / ".git" / name);
  }
  EXPECT_EQ(logging.calls().find("merge"), std::string::npos) << logging.calls();
  leave_state_file("REVERT_HEAD");
  EXPECT_EQ(message_or_error(merge_branch(request())), "Merged 'topic' into current branch");
}

TEST_F(Merge, ConflictsAreAReplyThatNamesEachFile) {
  diverge({"a.txt", "b.txt"}, {"a.txt", "b.txt"});
  // A conflict is a value and not an error: the expected holds a result whose success is false.
  const auto plain = merge_branch(request());
  ASSERT_TRUE(plain) << display_text(plain.error());
  EXPECT_FALSE(plain->success);
  EXPECT_TRUE(plain->has_conflicts);
  EXPECT_EQ(plain->conflicted_files, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(plain->message, "Merge conflicts in 2 file(s) - resolve and commit");
  EXPECT_NE(plain->output.value_or("").find("CONFLICT"), std::string::npos);

  // The abort gives the second variant the same starting point. Its own conflict then stays open,
  // since git needs MERGE_HEAD to finish the merge.
  EXPECT_EQ(message_or_error(merge_abort(here())), "Merge aborted");
  EXPECT_FALSE(has_state_file("MERGE_HEAD"));
  const auto followed = with_progress(request());
  ASSERT_TRUE(followed) << display_text(followed.error());
  EXPECT_EQ(completed(followed).result.conflicted_files, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_FALSE(completed(followed).result.success);
  EXPECT_TRUE(has_state_file("MERGE_HEAD"));
}

TEST_F(Merge, AMergedBranchIsASuccessWithGitsReportAndThePlainOutputIsAlwaysThere) {
  // topic is created at the current commit, so there is nothing to merge and git just says so; the
  // line feed after its report is not part of output.
  git({"branch", "topic"});
  const auto merged = merge_branch(request());
  ASSERT_TRUE(merged) << display_text(merged.error());
  EXPECT_TRUE(merged->success);
  EXPECT_EQ(merged->message, "Merged 'topic' into current branch");
  EXPECT_EQ(merged->output, "Already up to date.");
  // Discards what git merge writes to standard output. Without a report merge_branch gives an
  // empty string, while the progress variant gives no output at all.
  const test::LoggingGit silent(fixture.root() / "stub",
                                "if [ \"$1\" = merge ]; then exec \"$REAL_GIT\" \"$@\" >/dev/null; fi\n"
                                "exec \"$REAL_GIT\" \"$@\"");
  EXPECT_EQ(merge_branch(request())->output, "");
  EXPECT_EQ(completed(with_progress(request())).result.output, std::nullopt);
}

TEST_F(Merge, TheOptionsReachGitInOrderAndTheBranchIsNeverAnOption) {
  diverge({"t.txt"}, {"m.txt"});
  const test::LoggingGit logging(fixture.root() / "stub");
  // The branches have diverged and cannot be fast-forwarded, so both calls below fail; what
  // matters is the command line in the log.
  MergeRequest all = request();
  all.no_ff = true;
  all.ff_only = true;
  all.message = "-m from the page";
  EXPECT_FALSE(merge_branch(all));  // git refuses the two together
  EXPECT_FALSE(with_progress(all, true));
  const std::string calls = logging.calls();
  // The first -m is the option, the second begins the message. After --end-of-options git takes no
  // argument as an option, and --no-verify appears only in the call that skips hooks.
  EXPECT_NE(calls.find("merge --no-ff --ff-only -m -m from the page --end-of-options topic\n"), std::string::npos)
      << calls;
  EXPECT_NE(calls.find("merge --no-verify --no-ff --ff-only -m -m from the page --end-of-options topic\n"),
            std::string::npos)
      << calls;
  // The merges logged so far would make the last check of this test fail.
  logging.clear();
  const auto refusals = test::refusal_texts("Branch name");
  for (const auto& [name, kind] : test::hostile_arguments({test::RefusalKind::option})) {
    EXPECT_EQ(message_or_error(merge_branch(request(name))), refusals.of(kind)) << name;
    EXPECT_EQ(outcome(with_progress(request(name))), refusals.of(kind)) << name;
  }
  EXPECT_EQ(logging.calls().find("merge"), std::string::npos) << logging.calls();
}

// git exits 1 when it will not touch local changes: that merged nothing and must not read as a merge.
TEST_F(Merge, ARefusalOverLocalChangesIsGitsFailure) {
  diverge({"a.txt"}, {"m.txt"});
  write("a.txt", "my changes\n");
  // A refused merge changes nothing, so both variants meet the same local edit and have to report
  // the same failure.
  for (const auto& text : {message_or_error(merge_branch(request())), outcome(with_progress(request()))}) {
    EXPECT_NE(text.find("Git command failed: git merge --end-of-options topic"), std::string::npos) << text;
    EXPECT_NE(text.find("would be overwritten"), std::string::npos) << text;
  }
  EXPECT_EQ(read("a.txt"), "my changes\n");
}

// A conflicted merge in a linked worktree is still a conflict: its state lives in the worktree's own
// Git directory.
TEST_F(Merge, ALinkedWorktreeReportsItsOwnMerge) {
  diverge({"a.txt"}, {"a.txt"});
  const auto linked = fixture.root() / "linked";
  // main is already checked out in the first work tree and git refuses to check a branch out
  // twice, so the linked one gets a new branch that starts at main.
  git({"worktree", "add", "--quiet", "-b", "side", linked.string(), "main"});
  const auto merged = merge_branch({.repo_path = linked.string(), .branch_name = "topic"});
  ASSERT_TRUE(merged) << display_text(merged.error());
  EXPECT_TRUE(merged->has_conflicts);
  EXPECT_EQ(message_or_error(merge_abort({.repo_path = linked.string()})), "Merge aborted");
  EXPECT_EQ(message_or_error(merge_abort({.repo_path = linked.string()})),
            "Invalid input: No merge in progress to abort");
}

TEST_F(Merge, AbortWithoutAMergeRunsNoMerge) {
  const test::LoggingGit logging(fixture.root() / "stub");
  EXPECT_EQ(message_or_error(merge_abort(here())), "Invalid input: No merge in progress to abort");
  EXPECT_EQ(logging.calls().find("merge"), std::string::npos) << logging.calls();
}

TEST_F(Merge, CommitHooksRefuseAndLeaveNoMergeAPostMergeHookWarns) {
  diverge({"t.txt"}, {"m.txt"});
  const std::string before = head();
  // git's --no-verify skips pre-merge-commit and commit-msg but not prepare-commit-msg, so that
  // hook is reported without a bypass and rejects the merge even when hooks are to be skipped.
  const struct {
    std::string hook;
    bool skip_hooks;
    std::string expected;
  } cases[] = {
      {"pre-merge-commit", false, "hookRejected pre-merge-commit bypass"},
      {"commit-msg", false, "hookRejected commit-msg bypass"},
      {"prepare-commit-msg", false, "hookRejected prepare-commit-msg no-bypass"},
      {"prepare-commit-msg", true, "hookRejected prepare-commit-msg no-bypass"},
  };
  for (const auto& c : cases) {
    hook(c.hook, "echo refused-by-" + c.hook + "\nexit 1");
    const auto attempt = with_progress(request(), c.skip_hooks);
    EXPECT_EQ(outcome(attempt), c.expected) << c.hook;
    if (attempt && std::holds_alternative<GitHookFailure>(attempt->value)) {
      EXPECT_NE(std::get<GitHookFailure>(attempt->value).output.value_or("").find("refused-by-" + c.hook),
                std::string::npos);
    }
    EXPECT_FALSE(has_state_file("MERGE_HEAD")) << c.hook;
    EXPECT_EQ(head(), before) << c.hook;
    std::filesystem::remove(repo / ".git" / "hooks" / c.hook);
  }

  hook("pre-merge-commit", "exit 1");
  EXPECT_EQ(outcome(with_progress(request(), true)), "Merged 'topic' into current branch");
  // The merge commit's first parent is the old tip, so this undoes the merge and lets it be made
  // again with post-merge, which runs after the commit exists and can only lead to a warning.
  git({"reset", "--quiet", "--hard", "HEAD~1"});
  std::filesystem::remove(repo / ".git" / "hooks" / "pre-merge-commit");
  hook("post-merge", "exit 1");
  const auto warned = with_progress(request());
  ASSERT_EQ(outcome(warned), "Merged 'topic' into current branch");
  EXPECT_TRUE(completed(warned).result.success);
  ASSERT_TRUE(completed(warned).hook_warning);
  EXPECT_EQ(completed(warned).hook_warning->hook_name, "post-merge");
  EXPECT_FALSE(completed(warned).hook_warning->bypass_supported);
}

// A git ended while its merge was being made leaves MERGE_HEAD without an unmerged path: before
// the commit (in commit-msg) or after it (in post-merge). Neither is a conflict: the failure names
// the signal.
TEST_F(Merge, AMergeWhoseGitWasKilledIsAFailureNotConflicts) {
  diverge({"t.txt"}, {"m.txt"});
  std::string before = head();
  // Trims trailing line feeds so that the id can be an argument of git reset. If there were
  // nothing but line feeds, find_last_not_of would give npos, npos + 1 wraps to 0 and the string
  // becomes empty.
  before.erase(before.find_last_not_of('\n') + 1);
  for (const std::string_view killing_hook : {"commit-msg", "post-merge"}) {
    SCOPED_TRACE(killing_hook);
    // In the hook's shell $PPID is the git process that started the hook.
    hook(killing_hook, "kill -KILL $PPID");
    const auto attempt = with_progress(request());
    const std::string text = outcome(attempt);
    EXPECT_FALSE(attempt) << text;
    EXPECT_NE(text.find("Git was ended by signal 9 (SIGKILL: Killed)"), std::string::npos) << text;
    EXPECT_EQ(text.find("Merge conflicts"), std::string::npos) << text;
    EXPECT_TRUE(has_state_file("MERGE_HEAD"));
    EXPECT_EQ(git({"diff", "--name-only", "--diff-filter=U"}), "");
    std::filesystem::remove(repo / ".git" / "hooks" / killing_hook);
    // Goes to the stored id and not to HEAD~1: the merge killed in commit-msg made no commit, the
    // one killed in post-merge did.
    git({"reset", "--quiet", "--hard", before});
    std::filesystem::remove(repo / ".git" / "MERGE_HEAD");
  }
}

TEST_F(Merge, ARollbackThatFailsOrLeavesTheMergeSaysSo) {
  diverge({"t.txt"}, {"m.txt"});
  hook("pre-merge-commit", "echo no-merges-today\nexit 1");
  {
    // The hook's rejection leads to git merge --abort, which this script makes fail. The error has
    // to carry the hook's output as well as the abort's, so that neither cause is lost.
    const test::LoggingGit failing(
        fixture.root() / "stub",
        "if [ \"$1 $2\" = 'merge --abort' ]; then echo 'fatal: abort refused' >&2; exit 1; fi\n"
        "exec \"$REAL_GIT\" \"$@\"");
    const auto attempt = with_progress(request());
    ASSERT_FALSE(attempt);
    const auto& failed = std::get<GitError::CommandFailed>(attempt.error().value);
    EXPECT_EQ(failed.command, "git merge --abort");
    EXPECT_TRUE(failed.stderr_text.starts_with("PELMOR_MERGE_HOOK_ROLLBACK_FAILED: pre-merge-commit\nHook output:\n"))
        << failed.stderr_text;
    EXPECT_NE(failed.stderr_text.find("no-merges-today"), std::string::npos);
    EXPECT_NE(failed.stderr_text.find("\nRollback failure:\n"), std::string::npos);
    EXPECT_NE(failed.stderr_text.find("fatal: abort refused"), std::string::npos);
    EXPECT_EQ(failed.status, std::nullopt);
  }
  // The refused abort left the merge open, and the next attempt would be turned away for that
  // before its hook could run.
  git({"merge", "--abort"});
  // This script reports a successful abort without doing one. An exit code of 0 is therefore not
  // enough: a merge that is still open afterwards has to give an error of its own.
  const test::LoggingGit idle(fixture.root() / "stub",
                              "if [ \"$1 $2\" = 'merge --abort' ]; then exit 0; fi\nexec \"$REAL_GIT\" \"$@\"");
  const auto attempt = with_progress(request());
  ASSERT_FALSE(attempt);
  EXPECT_EQ(std::get<GitError::CommandFailed>(attempt.error().value).stderr_text,
            "PELMOR_MERGE_HOOK_ROLLBACK_INCOMPLETE: pre-merge-commit");
}

}  // namespace
}  // namespace pelmor::git
