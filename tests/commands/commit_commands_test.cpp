/*
 * Sends commit requests through the real command registry into a fresh Git repository and checks
 * three results: the JSON answer, the records sent on the progress channel and the history git
 * then holds. Each test starts with one staged, uncommitted file, and most write a hook script to
 * steer the outcome. A hook's refusal is a successful answer with its own status, while bad
 * arguments and a cancelled run come back as failed calls. The harness keeps channel records
 * across calls, so a test that commits twice must tell the newer ones apart.
 */
#include "commands/commit_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "command_harness.h"
#include "git/commit_run_manager.h"
#include "git/service/git_service.h"
#include "process_watch.h"
#include "settings/settings.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::json_quoted;

// The members are built in the order they stand: the folder, the process environment, the
// repository, then the harness. Each initialiser uses only what is above it, so moving one up
// would read an unbuilt member.
class CommitCommands : public ::testing::Test {
 protected:
  CommitCommands() {
    // The manager goes into the state before the commands are registered, and the window-closing
    // test later fetches this same object from there.
    harness.state.manage(std::make_shared<git::CommitRunManager>());
    register_commit_commands(harness.registry);
    // Staged but not committed, so the history is empty and the first accepted commit becomes the
    // root commit.
    fixture.write_file(repo, "file.txt", "content\n");
    fixture.git(repo, {"add", "file.txt"});
  }

  void hook(std::string_view name, std::string_view body) { test::write_script(repo / ".git" / "hooks", name, body); }

  // Waits for the answer. The 7 in the channel text is the id under which harness.frames(7) finds
  // the records. The request may be an object or a positional array.
  test::Answer commit(json request) {
    return harness.call("commit_changes", {{"request", std::move(request)}, {"onProgress", "__CHANNEL__:7"}});
  }

  // Git ends the subject with a newline that is not trimmed, so expected values carry "\n".
  std::string head_subject() { return fixture.git(repo, {"log", "-1", "--format=%s"}); }
  // Each line is a 40-digit object name and a newline: 82 bytes make 2 commits, and no output
  // makes 0. Only commits reachable from a ref are listed, so one replaced by an amend is not
  // counted.
  std::size_t commit_count() { return fixture.git(repo, {"rev-list", "--all"}).size() / 41; }

  test::GitFixture fixture;
  // The folder is created while the member is initialised, so it exists before TMPDIR names it.
  fs::path temporary = [this] {
    fs::create_directories(fixture.root() / "tmp");
    return fixture.root() / "tmp";
  }();
  test::ScopedVariable tmpdir{"TMPDIR", temporary.string()};
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();
  test::CommandHarness harness{fixture};
};

TEST_F(CommitCommands, ARefusingPreCommitHookIsAReplyWithItsProgressSentFirst) {
  hook("pre-commit", "echo 'checks failed here'\nexit 1");
  const auto answer = commit({{"repoPath", repo.string()}, {"message", "Keep me"}});

  ASSERT_TRUE(answer.ok) << answer.json;
  const auto reply = json::parse(answer.json);
  EXPECT_EQ(reply.at("status"), "hookRejected");
  EXPECT_EQ(reply.at("hookName"), "pre-commit");
  EXPECT_EQ(reply.at("exitStatus"), 1);
  EXPECT_EQ(reply.at("bypassSupported"), true);
  EXPECT_NE(reply.at("output").get<std::string>().find("checks failed here"), std::string::npos);

  // Every record arrived before the reply, the hook's start first and its end last.
  std::vector<json> records;
  for (const auto& frame : answer.frames_before) records.push_back(json::parse(frame));
  // Three is the least possible: the hook's start, at least one piece of output and the hook's
  // end.
  ASSERT_GE(records.size(), 3u) << answer.json;
  EXPECT_EQ(records.front(), json({{"event", "hookStarted"}, {"hookName", "pre-commit"}}));
  EXPECT_EQ(records.back(), json({{"event", "hookFinished"}, {"hookName", "pre-commit"}, {"exitStatus", 1}}));
  std::string printed;
  for (const auto& record : records) {
    // The pieces are joined before the search, as the text may be split between records.
    if (record.at("event") == "output") printed += record.at("text").get<std::string>();
  }
  EXPECT_NE(printed.find("checks failed here"), std::string::npos);
  EXPECT_EQ(commit_count(), 0u);

  // Skipping the hooks commits, and no hook is reported.
  const auto skipped = commit({{"repoPath", repo.string()}, {"message", "Keep me"}, {"skipHooks", true}});
  ASSERT_TRUE(skipped.ok) << skipped.json;
  EXPECT_EQ(json::parse(skipped.json).at("status"), "committed");
  EXPECT_EQ(head_subject(), "Keep me\n");
  // The second answer also lists the first call's records, so checking starts after them: if the
  // first left 3, index 3 is the first new one.
  for (std::size_t i = answer.frames_before.size(); i < skipped.frames_before.size(); ++i) {
    EXPECT_EQ(json::parse(skipped.frames_before[i]).at("event"), "output") << skipped.frames_before[i];
  }
}

// A post-commit hook leaves a job running that holds git's output: the commit answers while the
// job still runs, as the runner reads for a short time only once git has exited.
TEST_F(CommitCommands, AHooksBackgroundJobDoesNotHoldTheCommit) {
  const fs::path pid_file = fixture.root() / "job.pid";
  // The sleep inherits the hook's output, so a reader waiting for end of file would be held for 15
  // seconds. `$!` is the pid of that background job.
  hook("post-commit", "(sleep 15) &\necho $! > '" + pid_file.string() + "'");
  const auto answer = commit({{"repoPath", repo.string()}, {"message", "With a job"}});
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(json::parse(answer.json).at("status"), "committed");
  const pid_t job = test::pid_written_to(pid_file);
  ASSERT_GT(job, 0);
  // A failure here does not leave the test, so the job is still ended below.
  EXPECT_TRUE(test::process_running(job)) << "the job ended before the commit answered";
  test::end_group_of(job);
}

// While a hook runs, a synchronous command answers; ending the main window's commit ends the hook.
TEST_F(CommitCommands, ClosingTheMainWindowEndsARunningHook) {
  const fs::path pid_file = fixture.root() / "hook.pid";
  const fs::path gate = fixture.root() / "gate";
  // Opening a FIFO for reading blocks until something opens it for writing, which holds the hook
  // without a timed sleep.
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  // The hook waits for a writer of the gate, which never comes.
  hook("pre-commit", "echo $$ > '" + pid_file.string() + "'\nread line < '" + gate.string() + "'");
  // Started without waiting, as no answer can come until the run is cancelled.
  auto running_commit = harness.start("commit_changes", {{"request", {{"repoPath", repo.string()}, {"message", "m"}}},
                                                         {"onProgress", "__CHANNEL__:7"}});
  // A pid in the file proves that the hook has started, so the probe and the cancellation meet a
  // running hook.
  const pid_t hook_process = test::pid_written_to(pid_file);
  ASSERT_GT(hook_process, 0);

  const auto probe = harness.call("get_commit_message_recovery", {{"request", {{"repoPath", repo.string()}}}});
  EXPECT_TRUE(probe.ok) << probe.json;
  // A zero wait only polls; the timeout shows that the probe was answered while the commit was
  // still pending.
  EXPECT_EQ(running_commit.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  // The harness sends its calls under the window label "main", which is how this reaches the run.
  harness.state.get<git::CommitRunManager>().commits->cancel_window("main");
  ASSERT_EQ(running_commit.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const auto answer = running_commit.get();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, json_quoted("I/O error: \"git\" was cancelled"));
  // Ending git alone would not be enough: the hook is a separate process and must be gone by the
  // time of the answer.
  EXPECT_FALSE(test::process_running(hook_process));
  EXPECT_EQ(commit_count(), 0u);
}

TEST_F(CommitCommands, CommitsWithoutTheOptionalKeysAndReportsNoHookWhenSkipping) {
  // This hook would refuse any message, so the first commit succeeds only if skipHooks takes
  // effect.
  hook("commit-msg", "exit 1");
  const auto plain = commit({{"repoPath", repo.string()}, {"message", "  Add the file \n"}, {"skipHooks", true}});
  ASSERT_TRUE(plain.ok) << plain.json;
  const auto reply = json::parse(plain.json);
  EXPECT_EQ(reply.at("status"), "committed");
  EXPECT_EQ(reply.at("result").at("message"), "Committed changes in " + repo.string());
  EXPECT_EQ(reply.at("outputTruncated"), false);
  for (const auto& frame : plain.frames_before) EXPECT_EQ(json::parse(frame).at("event"), "output") << frame;

  // The next commit leaves out skipHooks, so the refusing hook has to go first, and the changed
  // file gives it something to commit.
  fs::remove(repo / ".git" / "hooks" / "commit-msg");
  fixture.write_file(repo, "file.txt", "more\n");
  fixture.git(repo, {"add", "file.txt"});
  const auto without_options = commit({{"repoPath", repo.string()}, {"message", "Second"}});
  ASSERT_TRUE(without_options.ok) << without_options.json;
  EXPECT_EQ(head_subject(), "Second\n");
  EXPECT_EQ(commit_count(), 2u);
}

TEST_F(CommitCommands, RefusalsComeBeforeAnyGitRunOrRecord) {
  harness.use_logging_git();
  const struct {
    json payload;
    std::string text;
  } cases[] = {
      {{{"request", {{"repoPath", repo.string()}, {"message", " \n\t"}}}, {"onProgress", "__CHANNEL__:7"}},
       "Invalid input: Commit message cannot be empty"},
      {{{"request", {{"repoPath", repo.string()}, {"message", "m"}, {"skipHooks", nullptr}}},
        {"onProgress", "__CHANNEL__:7"}},
       "invalid args `request` for command `commit_changes`: invalid type: null, expected a boolean"},
      {{{"request", {{"repoPath", repo.string()}, {"message", "m"}}}},
       "invalid args `onProgress` for command `commit_changes`: command commit_changes missing required key "
       "onProgress"},
      {{{"request", {{"repoPath", repo.string()}, {"message", "m"}}}, {"onProgress", 7}},
       "invalid args `onProgress` for command `commit_changes`: invalid type: integer `7`, expected a string"},
  };
  // The payloads go straight to the harness, since commit() would add the channel that one case
  // leaves out and replace the wrong one in another.
  for (const auto& c : cases) {
    const auto answer = harness.call("commit_changes", c.payload);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, json_quoted(c.text)) << c.payload;
  }
  EXPECT_TRUE(harness.frames(7).empty());
  EXPECT_EQ(harness.git_calls(), "");
}

TEST_F(CommitCommands, APositionalRequestNeedsThreeValuesAndMayLeaveOffSkipHooks) {
  // The hook refuses, so a case's status shows whether skipHooks was on: left off, the commit is
  // rejected; true in fourth place, it goes through.
  hook("pre-commit", "exit 1");
  const std::string r = repo.string();
  // The cases share one repository and depend on their order: the second makes the root commit
  // that the third amends, and the refused ones add nothing.
  const struct {
    // A brace list of plain values becomes a JSON array here, which is what makes the request
    // positional.
    json request;
    std::string status;  // of the reply; empty: the call is refused with `text`
    std::string text;
  } cases[] = {
      {{r, "First", nullptr}, "hookRejected", ""},
      {{r, "First", nullptr, true}, "committed", ""},
      {{r, "Amended", true, true}, "committed", ""},
      {{r, "m"}, "", "invalid length 2, expected struct CommitRequest with 4 elements"},
      {{r, "m", false, true, 1}, "", "invalid length 5, expected fewer elements in array"},
      {{r, "m", false, nullptr}, "", "invalid type: null, expected a boolean"},
  };
  for (const auto& c : cases) {
    const auto answer = commit(c.request);
    if (c.status.empty()) {
      // With two values the text names 4 elements, the full length, although three are accepted.
      EXPECT_EQ(answer.json, json_quoted("invalid args `request` for command `commit_changes`: " + c.text))
          << c.request;
      continue;
    }
    ASSERT_TRUE(answer.ok) << c.request << " " << answer.json;
    EXPECT_EQ(json::parse(answer.json).at("status"), c.status) << c.request;
  }
  EXPECT_EQ(head_subject(), "Amended\n");
  EXPECT_EQ(commit_count(), 1u) << "the second commit replaced the first";
}

TEST_F(CommitCommands, APageThatGoesAwayMidCommitDoesNotStopIt) {
  hook("pre-commit", "echo one; echo two >&2; exit 0");
  // Set before the commit, so the channel keeps its first record and throws on later ones; the
  // commit has to carry on past those failed sends.
  harness.close_channels_after_first_record();
  const auto answer = commit({{"repoPath", repo.string()}, {"message", "Still committed"}});
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(json::parse(answer.json).at("status"), "committed");
  EXPECT_EQ(harness.frames(7).size(), 1u);
  EXPECT_EQ(head_subject(), "Still committed\n");
}

TEST_F(CommitCommands, OutputBeyondTheLimitEndsWithOneTruncationRecord) {
  // The hook prints 1,200,000 letters without a line break; the zero bytes are turned into letters
  // so the output is plain text.
  hook("pre-commit", "head -c 1200000 /dev/zero | tr '\\0' a\nexit 0");
  const auto answer = commit({{"repoPath", repo.string()}, {"message", "Big hook"}});
  // Only the start of the answer is shown on failure, as it may hold a great deal of hook output.
  ASSERT_TRUE(answer.ok) << answer.json.substr(0, 200);
  std::size_t truncations = 0;
  std::size_t text_after = 0;
  for (const auto& frame : answer.frames_before) {
    const auto record = json::parse(frame);
    if (record.at("event") != "output") continue;
    // The truncation record carries no text of its own, and any output record after it counts as a
    // fault in text_after.
    if (record.at("truncated") == true) {
      ++truncations;
      EXPECT_EQ(record.at("text"), "");
    } else if (truncations > 0) {
      ++text_after;
    }
  }
  EXPECT_EQ(truncations, 1u);
  EXPECT_EQ(text_after, 0u);
  EXPECT_EQ(head_subject(), "Big hook\n");
}

TEST_F(CommitCommands, TheSameCommitWhateverTheBackendSetting) {
  hook("pre-commit", "exit 3");
  // The same request can be sent twice because a refused commit leaves the file staged. Exit
  // status 3 also shows that the hook's own value is passed on.
  for (const auto mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    harness.app_state->settings()->set_backend_mode(mode);
    const auto answer = commit({{"repoPath", repo.string()}, {"message", "m"}});
    ASSERT_TRUE(answer.ok) << answer.json;
    const auto reply = json::parse(answer.json);
    EXPECT_EQ(reply.at("status"), "hookRejected");
    EXPECT_EQ(reply.at("exitStatus"), 3);
  }
}

TEST_F(CommitCommands, MessageRecoveryOffersWhatARefusedCommitLeftBehind) {
  const json request = {{"request", {{"repoPath", repo.string()}}}};
  const fs::path none = fixture.root() / "none";
  for (const auto mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    harness.app_state->settings()->set_backend_mode(mode);
    // Asked before any commit is attempted: having nothing to recover is a successful null, while
    // a missing repository is a failed call.
    const auto nothing = harness.call("get_commit_message_recovery", request);
    EXPECT_TRUE(nothing.ok);
    EXPECT_EQ(nothing.json, "null");
    EXPECT_FALSE(harness.call("get_commit_message_recovery", {{"request", {none.string()}}}).ok);
  }
  EXPECT_EQ(harness.call("get_commit_message_recovery", {{"request", {none.string()}}}).json,
            json_quoted("Invalid input: Repository path does not exist: " + none.string()));

  hook("commit-msg", "exit 1");
  // Git has already written the message out when it runs commit-msg, so this refusal leaves text
  // to recover.
  ASSERT_EQ(json::parse(commit({{"repoPath", repo.string()}, {"message", "Keep me\n\nWith a body"}}).json).at("status"),
            "hookRejected");
  for (const auto mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    harness.app_state->settings()->set_backend_mode(mode);
    const auto recovered = harness.call("get_commit_message_recovery", {{"request", {repo.string()}}});
    ASSERT_TRUE(recovered.ok) << recovered.json;
    const auto reply = json::parse(recovered.json);
    ASSERT_TRUE(reply.is_object()) << recovered.json;
    // The blank line and the body must survive, not just the subject, under either backend
    // setting.
    EXPECT_EQ(reply.at("message"), "Keep me\n\nWith a body");
    EXPECT_GT(reply.at("updatedAt").get<std::int64_t>(), 0);
  }
}

}  // namespace
}  // namespace pelmor::commands
