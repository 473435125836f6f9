/*
 * Pushes from scratch clones to a bare remote or a local HTTP server and checks the command line,
 * the reply and what arrived. An attempt can end in four ways that the tests keep apart: an error
 * for a request refused before git pushes, a hook rejection, a completed reply with success false
 * and a classified rejection, and a completed success. The outcome overloads turn the plain and
 * the watched form into one comparable string, and push_line picks the push out of the calls a
 * LoggingGit recorded.
 */
#include "git/cli/push.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "sync_test_support.h"

namespace pelmor::git {
namespace {

using PushAttempt = std::expected<GitHookAttemptResult<PushResult>, GitError>;

// Needs an attempt with a value and no hook rejection, and returns a reference into it. Being
// completed does not mean being successful: a push the remote turned down is found here too, with
// success false.
const PushResult& pushed(const PushAttempt& attempt) {
  return std::get<GitHookAttemptCompleted<PushResult>>(attempt->value).result;
}

// The completed reply's message, "hookRejected <hook>", or the display text of the error.
std::string outcome(const PushAttempt& attempt) {
  // Order matters: the value may be read once the error is excluded, and pushed() works once a
  // hook rejection is excluded.
  if (!attempt) return display_text(attempt.error());
  if (const auto* rejected = std::get_if<GitHookFailure>(&attempt->value)) return "hookRejected " + rejected->hook_name;
  return pushed(attempt).message;
}

// The plain form cannot answer with a hook rejection, so message or error text is all there is to
// tell apart.
std::string outcome(const std::expected<PushResult, GitError>& result) {
  return result ? result->message : display_text(result.error());
}

// The push's own line of a logging git's calls, or nothing.
std::string push_line(const std::string& calls) {
  // Walks the log line by line and returns the first push found, so a test that wants one
  // particular push clears the log beforehand or installs it late.
  for (std::size_t start = 0; start < calls.size();) {
    const std::size_t end = calls.find('\n', start);
    // On a last line without a newline, end is npos and the length is huge; substr cuts it to what
    // is left.
    const std::string line = calls.substr(start, end - start);
    if (line.starts_with("push")) return line;
    // After the bounds a network run is given where the user set none.
    if (const auto push = line.find(" push"); line.starts_with("-c ") && push != std::string::npos) {
      // Drops the settings and the blank before the command: "-c key=value push --no-verify"
      // becomes "push --no-verify", so expectations need not mention the settings.
      return line.substr(push + 1);
    }
    // Without a further newline, start jumps to the end of the text and the loop stops.
    start = end == std::string::npos ? calls.size() : end + 1;
  }
  // An empty string stands for no push at all, which the refusal test relies on.
  return {};
}

class Push : public ::testing::Test, public test::SyncScene {
 protected:
  // Prepares two branches beside main: b, which tracks origin/main, and topic, which has a commit
  // of its own and no upstream. Main is checked out again at the end, so a request without a
  // branch name pushes main.
  Push() {
    git({"branch", "--track", "b", "origin/main"});
    git({"checkout", "--quiet", "-b", "topic"});
    commit_locally(1);
    git({"checkout", "--quiet", "main"});
  }
  // for-each-ref sorts by ref name, so the expected lists are written in alphabetical order.
  std::string remote_refs() { return fixture.git(remote.bare, {"for-each-ref", "--format=%(refname)"}); }
};

// Checks how a request becomes a command line. All cases share one scene and run twice, so in the
// second pass the remote already has everything, and the command and message must come out the
// same.
TEST_F(Push, TheCommandLineAndTheMessageFollowTheRequest) {
  commit_locally(1);
  // The tag has to be annotated, since --follow-tags leaves lightweight tags behind.
  git({"tag", "-a", "-m", "release", "v1"});
  // Moves b up to main, so that pushing b to the remote's main is never a step backwards that git
  // would reject.
  git({"branch", "--force", "b", "main"});
  // The cases that name b without a destination take it from this upstream.
  git({"branch", "--quiet", "--set-upstream-to=origin/main", "b"});
  const struct {
    std::string name;
    PushRequest request;
    // Compared as a whole line, so an extra flag fails the case as well. Where a remote is given
    // or derived, --end-of-options keeps it from being read as an option, and the full refs/heads/
    // names leave no doubt between a branch and a tag of the same name.
    std::string command;
    std::string message;
  } cases[] = {
      {"nothing chosen", {}, "push", "Pushed changes"},
      {"flags on the current branch",
       {.force_with_lease = true, .push_follow_tags = true},
       "push --force-with-lease --follow-tags",
       "Pushed changes"},
      {"publishing topic",
       {.branch_name = "topic", .remote = "origin", .set_upstream = true},
       "push --set-upstream --end-of-options origin refs/heads/topic:refs/heads/topic",
       "Published branch to origin/topic"},
      {"a named branch goes to its upstream, unforced",
       {.branch_name = "b", .force_with_lease = true},
       "push --end-of-options origin refs/heads/b:refs/heads/main",
       "Pushed changes to origin/main"},
      {"so does one with a blank remote",
       {.branch_name = "b", .remote = " "},
       "push --end-of-options origin refs/heads/b:refs/heads/main",
       "Pushed changes to origin/main"},
      {"a chosen remote branch, trimmed",
       {.remote = " origin ", .remote_branch = " elsewhere "},
       "push --end-of-options origin refs/heads/main:refs/heads/elsewhere",
       "Pushed changes to origin/elsewhere"},
      {"a blank remote branch is the branch's own name",
       {.remote = "origin", .remote_branch = "  "},
       "push --end-of-options origin refs/heads/main:refs/heads/main",
       "Pushed changes to origin/main"},
  };
  for (const bool watched : {false, true}) {
    // Copied, because the repository path is known only at run time and is filled in here.
    for (auto c : cases) {
      SCOPED_TRACE(c.name + (watched ? " (watched)" : ""));
      c.request.repo_path = r();
      const test::LoggingGit logging(fixture.root() / "stub");
      // The log must hold this case's calls alone, or push_line would return an earlier push.
      logging.clear();
      EXPECT_EQ(watched ? outcome(push_changes_with_progress(c.request, false, {})) : outcome(push_changes(c.request)),
                c.message);
      EXPECT_EQ(push_line(logging.calls()), c.command);
    }
  }
  // There is no refs/heads/b: the pushes of b went to its upstream, main. The tag arrived through
  // the follow-tags case.
  EXPECT_EQ(remote_refs(), "refs/heads/elsewhere\nrefs/heads/main\nrefs/heads/topic\nrefs/tags/v1\n");
  // The publishing case must also have recorded the new upstream for topic.
  EXPECT_EQ(git({"rev-parse", "--abbrev-ref", "topic@{upstream}"}), "origin/topic\n");
}

// Requests that make no sense must fail with a fixed text in both forms and never reach a push.
// Remote names are trimmed, but a branch name with a blank before it is refused as invalid.
TEST_F(Push, RequestsThatCannotBePushedAreRefusedBeforeGitPushes) {
  git({"branch", "lonely"});
  const struct {
    std::string name;
    PushRequest request;
    std::string refusal;
  } cases[] = {
      {"an upstream to set without a remote",
       {.set_upstream = true},
       "Invalid input: Publishing requires an explicit remote selection."},
      {"a remote branch without a remote",
       {.remote = " ", .remote_branch = "main"},
       "Invalid input: Publishing requires an explicit remote selection."},
      {"a branch that does not exist", {.branch_name = "missing"}, "Invalid input: PELMOR_BRANCH_INVALID"},
      {"a branch name untrimmed", {.branch_name = " topic"}, "Invalid input: PELMOR_BRANCH_INVALID"},
      {"a branch without upstream", {.branch_name = "lonely"}, "Invalid input: PELMOR_BRANCH_NO_UPSTREAM"},
      {"a remote that is an option",
       {.remote = "--receive-pack=touch owned"},
       "Invalid input: Remote name cannot start with '-'"},
      {"a remote branch that is an option",
       {.remote = "origin", .remote_branch = " --delete"},
       "Invalid input: Remote branch name cannot start with '-'"},
  };
  // Gives b an upstream that is a tag and not a branch. The push of b after the loop must treat
  // this as having no upstream.
  git({"config", "branch.b.merge", "refs/tags/v1"});
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    c.request.repo_path = r();
    const test::LoggingGit logging(fixture.root() / "stub");
    logging.clear();
    EXPECT_EQ(outcome(push_changes(c.request)), c.refusal);
    // Asking to skip hooks does not skip these checks.
    EXPECT_EQ(outcome(push_changes_with_progress(c.request, true, {})), c.refusal);
    EXPECT_EQ(push_line(logging.calls()), "");
  }
  EXPECT_EQ(outcome(push_changes({.repo_path = r(), .branch_name = "b"})), "Invalid input: PELMOR_BRANCH_NO_UPSTREAM");
  // Done last, because the cases above that name no branch need main checked out.
  git({"checkout", "--quiet", "--detach"});
  EXPECT_EQ(outcome(push_changes({.repo_path = r()})), "Invalid input: Push is unavailable while HEAD is detached.");
  // Taken as an option, the remote name in the table would have had git run a command creating
  // this file.
  EXPECT_FALSE(std::filesystem::exists(repo / "owned"));
  // The remote still has the one branch it began with, so none of the requests got through.
  EXPECT_EQ(remote_refs(), "refs/heads/main\n");
}

// A push the remote turns down is a reply and not an error, so that it can carry the reason and
// the branch names along with git's output.
TEST_F(Push, ARefusedPushIsAReplyWithItsAnalysis) {
  // The remote moves on without a fetch here, and the local commit then makes the histories
  // diverge, so git must reject the push as not a fast-forward. Nothing changes on the remote, so
  // the second pass meets the same situation.
  test::push_as_other_user(fixture, remote, "theirs.txt", "x\n");
  commit_locally(1);
  for (const bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "watched" : "plain");
    const PushRequest request{.repo_path = r()};
    // Declared outside the branches so that one set of checks covers both forms; the result is
    // copied out because the attempt ends with its block.
    PushResult result;
    if (watched) {
      auto attempt = push_changes_with_progress(request, false, {});
      ASSERT_TRUE(attempt) << display_text(attempt.error());
      result = pushed(attempt);
    } else {
      auto plain = push_changes(request);
      ASSERT_TRUE(plain) << display_text(plain.error());
      result = *plain;
    }
    EXPECT_FALSE(result.success);
    // Both optionals are dereferenced below, so the test must stop here if one is absent.
    ASSERT_TRUE(result.rejection && result.interpreted_error);
    EXPECT_EQ(result.rejection->kind, PushFailureKind::non_fast_forward);
    EXPECT_EQ(result.interpreted_error->category, GitErrorCategory::non_fast_forward);
    EXPECT_EQ(result.message, result.rejection->message);
    EXPECT_EQ(result.rejection->current_branch, "main");
    EXPECT_EQ(result.rejection->upstream_branch, "origin/main");
    EXPECT_NE(result.output.value_or("").find("rejected"), std::string::npos);
  }
}

// Provokes three failures that have to be told apart by kind. The branch without upstream is a
// completed reply here, as the request names no branch and git itself declines; naming such a
// branch is refused beforehand, as the refusal test shows.
TEST_F(Push, FailuresAreClassifiedByWhatWentWrong) {
  const test::SmartHttpServer refusing(fixture, fixture.root(), test::SmartHttpServer::Mode::refuse_logins);
  git({"remote", "add", "locked", refusing.url("origin.git", "ada:s3cret-token")});
  // Nothing listens on this port, so the connection fails at once without leaving the machine.
  git({"remote", "add", "nowhere", "http://127.0.0.1:" + std::to_string(test::unused_loopback_port()) + "/x.git"});
  // topic has a commit to send and no upstream, which the third case depends on.
  git({"checkout", "--quiet", "topic"});
  // No helper or program may ask for a password: the run must end on its own.
  const test::ScopedVariable no_askpass("GIT_ASKPASS", std::nullopt);
  const test::ScopedVariable no_ssh_askpass("SSH_ASKPASS", std::nullopt);
  const struct {
    std::string name;
    PushRequest request;
    PushFailureKind kind;
    std::vector<std::string> actions;  // empty: the interpretation's own
  } cases[] = {
      {"a login refused", {.remote = "locked"}, PushFailureKind::auth, {}},
      {"nobody listening", {.remote = "nowhere"}, PushFailureKind::network, {}},
      {"a branch without upstream", {}, PushFailureKind::no_upstream, {"publish"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PushRequest request = c.request;
    request.repo_path = r();
    auto attempt = push_changes_with_progress(request, false, {});
    ASSERT_TRUE(attempt) << display_text(attempt.error());
    const PushResult& result = pushed(attempt);
    EXPECT_FALSE(result.success);
    ASSERT_TRUE(result.rejection && result.interpreted_error);
    EXPECT_EQ(result.rejection->kind, c.kind) << result.output.value_or("");
    EXPECT_EQ(result.rejection->current_branch, "topic");
    // For the login and network cases the rejection must pass on the interpretation's suggestions;
    // a missing upstream replaces them with "publish".
    EXPECT_EQ(result.rejection->suggested_next_actions,
              c.actions.empty() ? result.interpreted_error->suggested_actions : c.actions);
    // The three texts are joined so that one search covers every place checked for the password,
    // git's raw message included.
    const std::string all = result.message + result.output.value_or("") + result.interpreted_error->raw_message;
    EXPECT_EQ(all.find("s3cret"), std::string::npos) << all;
  }
}

TEST_F(Push, APrePushRefusalIsAReplyAndSkippingHooksPushes) {
  // Gives the push something to send, so that an unchanged origin/main below means the hook
  // stopped it.
  commit_locally(1);
  hook("pre-push", "echo not now\nexit 1");
  auto refused = push_changes_with_progress({.repo_path = r()}, false, {});
  ASSERT_EQ(outcome(refused), "hookRejected pre-push");
  const auto& rejection = std::get<GitHookFailure>(refused->value);
  EXPECT_TRUE(rejection.bypass_supported);
  EXPECT_EQ(rejection.exit_status, 1);
  EXPECT_NE(rejection.output.value_or("").find("not now"), std::string::npos);
  // git moves origin/main after a successful push, so the difference shows that nothing was sent.
  EXPECT_NE(rev("origin/main"), rev("main"));

  const test::LoggingGit logging(fixture.root() / "stub");
  std::mutex mutex;
  std::vector<std::string> hooks;
  // The hook is still installed. The callback notes the hooks that start, under a lock as it may
  // be called from another thread, and the list must stay empty because --no-verify passes over
  // pre-push.
  auto skipped = push_changes_with_progress({.repo_path = r()}, true, [&](const CommitProgressEvent& event) {
    std::lock_guard lock(mutex);
    if (const auto* started = std::get_if<HookStartedEvent>(&event.value)) hooks.push_back(started->hook_name);
  });
  EXPECT_EQ(outcome(skipped), "Pushed changes");
  EXPECT_EQ(push_line(logging.calls()), "push --no-verify");
  EXPECT_TRUE(hooks.empty());
  // Both outputs end in a newline, so they can be compared as they are; equal ids mean the commit
  // arrived.
  EXPECT_EQ(fixture.git(remote.bare, {"rev-parse", "main"}), git({"rev-parse", "main"}));
}

TEST_F(Push, ARemoteGivenAsAUrlLosesItsCredentialsInTheReply) {
  const test::SmartHttpServer http(fixture, fixture.root());
  commit_locally(1);
  const std::string url = http.url("origin.git", "ada:s3cret-token");
  // The address stands where a remote's name would. No remote branch is given, so the push goes to
  // main, the name of the current branch, which also ends the message.
  auto attempt = push_changes_with_progress({.repo_path = r(), .remote = url}, false, {});
  ASSERT_TRUE(attempt) << display_text(attempt.error());
  const PushResult& result = pushed(attempt);
  EXPECT_TRUE(result.success) << result.output.value_or("");
  // The expected text is the same address with the login replaced by a marker, so the host and
  // path must remain readable.
  EXPECT_EQ(result.message, "Pushed changes to " + http.url("origin.git", "<redacted>") + "/main");
  EXPECT_EQ(result.output.value_or("").find("s3cret"), std::string::npos);
  // The commit arrived, so the login is removed from the reply without keeping git from pushing.
  EXPECT_EQ(fixture.git(remote.bare, {"rev-parse", "main"}), git({"rev-parse", "main"}));
}

}  // namespace
}  // namespace pelmor::git
