/*
 * Runs cherry-pick and revert through the same tests, since both are started, stop on conflicts,
 * and are then continued or aborted. Each row of sequences() wraps one operation's functions in
 * common signatures, and the fixture builds a commit that conflicts or applies cleanly for that
 * row. The tests compare replies, error texts, marker files and, through a logging git, the
 * commands that ran. Rows share one repository, so a test that makes the topic branch in its loop
 * deletes it before the next row.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "argument_refusals.h"
#include "git/cli/cherry_pick.h"
#include "git/cli/revert.h"
#include "sequencer_test_support.h"

namespace pelmor::git {
namespace {

using test::message_or_error;

// Cherry-pick and revert through one table: each row holds one sequence's operations and words.
struct Sequence {
  // Starts the expected messages and also selects the setup in the fixture, so it has to match the
  // strings compared there.
  std::string name;
  // The marker that git keeps in the git directory while the sequence is stopped.
  std::string state_file;
  std::function<std::expected<CherryPickResult, GitError>(std::string repo, std::string hash)> start;
  std::function<std::expected<CherryPickResult, GitError>(std::string repo)> resume;
  std::function<std::expected<OperationResult, GitError>(std::string repo)> abort;
};

// Built once, on first use, and returned by reference. The lambdas hide that each operation has
// its own request type, so the tests can call the rows alike.
const std::vector<Sequence>& sequences() {
  static const std::vector<Sequence> all = {
      {"Cherry-pick", "CHERRY_PICK_HEAD",
       [](std::string repo, std::string hash) { return cherry_pick_start({std::move(repo), std::move(hash)}); },
       [](std::string repo) { return cherry_pick_continue({std::move(repo)}); },
       [](std::string repo) { return cherry_pick_abort({std::move(repo)}); }},
      {"Revert", "REVERT_HEAD",
       [](std::string repo, std::string hash) { return revert_commit_start({std::move(repo), std::move(hash)}); },
       [](std::string repo) { return revert_continue({std::move(repo)}); },
       [](std::string repo) { return revert_abort({std::move(repo)}); }},
  };
  return all;
}

class CommitSequence : public test::SequencerTest {
 protected:
  // The commit whose cherry-pick onto main, or whose revert on topic, conflicts in a.txt and b.txt.
  std::string conflicting_commit(const Sequence& sequence) {
    // For a cherry-pick the diverging edits are enough: topic's tip meets main's changes to the
    // same files. A revert needs a later commit on top that rewrites both files, so that undoing
    // the earlier one no longer fits.
    diverge({"a.txt", "b.txt"}, {"a.txt", "b.txt"});
    if (sequence.name == "Cherry-pick") return git_id("topic");
    git({"checkout", "--quiet", "topic"});
    const std::string changed = git_id("HEAD");
    write("a.txt", "topic again\n");
    write("b.txt", "topic again\n");
    fixture.commit_all(repo, "topic again");
    return changed;
  }
  // A commit that applies cleanly: t.txt added on topic for a cherry-pick, m.txt's change on main
  // for a revert.
  std::string clean_commit(const Sequence& sequence) {
    diverge({"t.txt"}, {"m.txt"});
    return git_id(sequence.name == "Cherry-pick" ? "topic" : "main");
  }
  // Drops the newline after rev-parse's output so that ids can be compared and cut.
  std::string git_id(const std::string& revision) {
    std::string id = git({"rev-parse", revision});
    id.pop_back();
    return id;
  }
};

TEST_F(CommitSequence, ConflictsAreAReplyAndContinueCompletesOnceResolved) {
  for (const auto& sequence : sequences()) {
    SCOPED_TRACE(sequence.name);
    const std::string commit = conflicting_commit(sequence);
    // Conflicts are not a GitError: the call yields a result whose success is false and which
    // lists the files.
    const auto stopped = sequence.start(repo.string(), commit);
    ASSERT_TRUE(stopped) << display_text(stopped.error());
    EXPECT_FALSE(stopped->success);
    EXPECT_TRUE(stopped->has_conflicts);
    EXPECT_EQ(stopped->conflicted_files, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(stopped->message, sequence.name + " conflicts in 2 file(s) - resolve and continue");

    write("a.txt", "resolved\n");
    write("b.txt", "resolved\n");
    // Staging is what marks the files as resolved; git refuses to continue while paths are
    // unmerged.
    git({"add", "--all"});
    // Created after the start and the staging, so the command found below has to come from the
    // continue.
    const test::LoggingGit logging(fixture.root() / "stub");
    const auto done = sequence.resume(repo.string());
    ASSERT_TRUE(done) << display_text(done.error());
    EXPECT_TRUE(done->success);
    EXPECT_EQ(done->message, sequence.name + " complete");
    EXPECT_FALSE(has_state_file(sequence.state_file));
    const std::string verb = sequence.name == "Revert" ? "revert" : "cherry-pick";
    // The command "true" as editor exits at once with success, so git takes the prepared message
    // and never waits for someone to edit it.
    EXPECT_NE(logging.calls().find("-c core.editor=true " + verb + " --continue\n"), std::string::npos);
    // The next row creates topic again. Git will not delete the branch that is checked out, and
    // the revert row ends on topic, so main comes first; -D is needed because topic is not merged.
    git({"checkout", "--quiet", "main"});
    git({"branch", "-D", "topic"});
  }
}

TEST_F(CommitSequence, ACleanStartNamesTheTrimmedCommitAsGiven) {
  // In the order of sequences(), since the loop uses one index for both; "{}" is where the commit
  // goes.
  const std::string expected[] = {"Cherry-picked '{}' onto current branch", "Reverted '{}'"};
  for (std::size_t i = 0; i < sequences().size(); ++i) {
    const auto& sequence = sequences()[i];
    SCOPED_TRACE(sequence.name);
    const std::string commit = clean_commit(sequence);
    const std::string given = commit.substr(0, 10);
    // The spaces and the newline must be gone from the message, while the ten digits stay as given
    // and are not expanded to the full id.
    const auto done = sequence.start(repo.string(), "  " + given + "\n");
    ASSERT_TRUE(done) << display_text(done.error());
    EXPECT_TRUE(done->success);
    EXPECT_TRUE(done->conflicted_files.empty());
    std::string message = expected[i];
    message.replace(message.find("{}"), 2, given);
    EXPECT_EQ(done->message, message);
    git({"checkout", "--quiet", "main"});
    git({"branch", "-D", "topic"});
  }
}

TEST_F(CommitSequence, RefusalsComeBeforeGitRuns) {
  const test::LoggingGit logging(fixture.root() / "stub");
  for (const auto& sequence : sequences()) {
    SCOPED_TRACE(sequence.name);
    const std::string verb = sequence.name == "Revert" ? "revert" : "cherry-pick";
    const auto refusals = test::refusal_texts(sequence.name + " commit hash");
    for (const auto& [hash, kind] :
         test::hostile_arguments({test::RefusalKind::blank, test::RefusalKind::option, test::RefusalKind::padded}))
      EXPECT_EQ(message_or_error(sequence.start(repo.string(), hash)), refusals.of(kind)) << "[" << hash << "]";
    // No sequence has been started, so there is nothing to continue or abort, and the text names
    // which of the two was asked for.
    EXPECT_EQ(message_or_error(sequence.resume(repo.string())),
              "Invalid input: No " + verb + " in progress to continue");
    EXPECT_EQ(message_or_error(sequence.abort(repo.string())), "Invalid input: No " + verb + " in progress to abort");
    // The marker file alone makes the repository count as merging. "main" is an acceptable
    // argument, so the refusal can only come from that check; the marker is removed again so the
    // next row meets its own refusals.
    leave_state_file("MERGE_HEAD");
    EXPECT_EQ(message_or_error(sequence.start(repo.string(), "main")),
              "Invalid input: Cannot start a " + verb + " while a merge is in progress");
    std::filesystem::remove(repo / ".git" / "MERGE_HEAD");
  }
  // Other git commands may be in the log, for instance to look up the state; only the two
  // operations themselves must be absent.
  const std::string calls = logging.calls();
  EXPECT_EQ(calls.find("cherry-pick"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("revert"), std::string::npos) << calls;
}

// An empty cherry-pick stops with its marker and no conflicts; an empty revert stops without a
// marker, having done nothing. Neither is a success.
TEST_F(CommitSequence, AStopWithoutConflictsOrWithoutAnEffectIsNoSuccess) {
  diverge({"a.txt"}, {"m.txt"});
  git({"checkout", "--quiet", "-b", "copy", "main"});
  // Makes the same change on copy that topic already carries, so picking topic leaves nothing to
  // commit.
  write("a.txt", "topic\n");
  fixture.commit_all(repo, "the topic change again");
  const auto empty_pick = cherry_pick_start({repo.string(), "topic"});
  ASSERT_TRUE(empty_pick) << display_text(empty_pick.error());
  EXPECT_FALSE(empty_pick->success);
  EXPECT_FALSE(empty_pick->has_conflicts);
  EXPECT_EQ(empty_pick->message,
            "Cherry-pick stopped without conflicts - continue or abort\n"
            "The previous cherry-pick is now empty, possibly due to conflict resolution.");
  // Also clears the stopped cherry-pick, so that the revert below starts from a repository with
  // nothing in progress.
  EXPECT_EQ(message_or_error(cherry_pick_abort({repo.string()})), "Cherry-pick aborted");

  // A commit without changes has nothing to undo, which makes its revert empty.
  git({"commit", "--quiet", "--allow-empty", "-m", "nothing"});
  const std::string before = git_id("HEAD");
  const auto empty_revert = revert_commit_start({repo.string(), "HEAD"});
  // With no marker left there is nothing to continue or abort, so this stop is an error, unlike
  // the empty cherry-pick above.
  ASSERT_FALSE(empty_revert);
  EXPECT_EQ(std::get<GitError::CommandFailed>(empty_revert.error().value).command,
            "git revert --no-edit --end-of-options HEAD");
  EXPECT_EQ(git_id("HEAD"), before);
}

// A continue after which the sequence is still there without conflicts (git went on to a commit
// that needs attention) says so.
TEST_F(CommitSequence, AContinueThatLeavesTheSequenceGoingSaysContinued) {
  for (const auto& sequence : sequences()) {
    SCOPED_TRACE(sequence.name);
    const std::string commit = conflicting_commit(sequence);
    ASSERT_TRUE(sequence.start(repo.string(), commit));
    // Stages the files with their conflict markers, which is enough for git to see no unmerged
    // paths while the sequence remains.
    git({"add", "--all"});
    {
      // The continue runs as "-c core.editor=true revert --continue", so the fourth argument is
      // --continue. For that call the stub reports success and does nothing; other calls go to the
      // real git. The block ends the stub's life before the abort.
      const test::LoggingGit idle(fixture.root() / "stub",
                                  "if [ \"$4\" = --continue ]; then exit 0; fi\nexec \"$REAL_GIT\" \"$@\"");
      EXPECT_EQ(message_or_error(sequence.resume(repo.string())), sequence.name + " continued");
    }
    EXPECT_EQ(message_or_error(sequence.abort(repo.string())), sequence.name + " aborted");
    EXPECT_FALSE(has_state_file(sequence.state_file));
    git({"checkout", "--quiet", "main"});
    git({"branch", "-D", "topic"});
  }
}

}  // namespace
}  // namespace pelmor::git
