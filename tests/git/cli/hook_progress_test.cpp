/*
 * Runs real git commands with small shell scripts as hooks and checks what is reported about those
 * hooks, both live through the callback and in the returned output. A Recorder gathers the events
 * of a run and condenses them into an outline that can be compared as a list. The first tests
 * drive run_git_with_hook_progress directly; a table of made-up runs then checks how a failure is
 * picked. The last ones, with a bare remote at hand, check when push and switch end as a hook
 * failure, a completed attempt with or without a warning, or an error.
 */
#include "git/cli/hook_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "git/records/commit_output_capture.h"
#include "git_fixture.h"
#include "process_watch.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using test::write_script;

// The events of one run: hook events as "started <hook>" and "finished <hook> <code>", a row of
// output events of one stream as one "output <stream>".
struct Recorder {
  std::vector<CommitProgressEvent> events;

  // The callback holds a pointer to this recorder, so the recorder must stay in place for as long
  // as the callback may be called.
  HookProgressCallback callback() {
    return [this](const CommitProgressEvent& event) { events.push_back(event); };
  }

  std::vector<std::string> outline() const {
    std::vector<std::string> lines;
    for (const CommitProgressEvent& event : events) {
      std::string line;
      if (const auto* output = std::get_if<CommitOutputEvent>(&event.value)) {
        line = output->stream == CommitOutputStream::standard_output ? "output stdout" : "output stderr";
        // How output is split into events depends on timing, so neighbours of the same stream
        // count as one line. Output of the other stream or a hook event in between starts a new
        // line.
        if (!lines.empty() && lines.back() == line) continue;
      } else if (const auto* started = std::get_if<HookStartedEvent>(&event.value)) {
        line = "started " + started->hook_name;
      } else {
        const auto& finished = std::get<HookFinishedEvent>(event.value);
        // A hook that ended without an exit status shows up as -999, which cannot be mistaken for
        // a real exit code.
        line = "finished " + finished.hook_name + " " + std::to_string(finished.exit_status.value_or(-999));
      }
      lines.push_back(line);
    }
    return lines;
  }

  // Joins the text of both streams in the order it arrived; hook events add nothing.
  std::string text() const {
    std::string all;
    for (const CommitProgressEvent& event : events) {
      if (const auto* output = std::get_if<CommitOutputEvent>(&event.value)) all += output->text;
    }
    return all;
  }

  // Counts the events that say output was cut, and checks on the way that such an event carries no
  // text of its own.
  int truncation_markers() const {
    int markers = 0;
    for (const CommitProgressEvent& event : events) {
      const auto* output = std::get_if<CommitOutputEvent>(&event.value);
      if (output && output->truncated) {
        EXPECT_TRUE(output->text.empty());
        ++markers;
      }
    }
    return markers;
  }
};

class HookProgress : public ::testing::Test {
 protected:
  // The environment and the repository are made from the fixture, so it has to be declared first;
  // it is then also destroyed last.
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();
  Recorder recorder;

  void hook(std::string_view name, std::string_view body) { write_script(repo / ".git" / "hooks", name, body); }

  void stage_a_change() {
    // The counter makes the content differ each time, so there is always something to commit.
    fixture.write_file(repo, "file.txt", "change " + std::to_string(++changes_) + "\n");
    fixture.git(repo, {"add", "file.txt"});
  }

  // An error of the runner itself fails the test here, and an empty output is returned so that the
  // caller can go on. A git that exits with a failure is not such an error: its exit code is in
  // the output.
  HookCommandOutput run(const GitArgumentList& args) {
    auto output = run_git_with_hook_progress(repo, args, recorder.callback());
    EXPECT_TRUE(output) << (output ? "" : display_text(output.error()));
    return output ? *output : HookCommandOutput{};
  }

  // Leftover trace files are looked for by their ".tmp" prefix, directly in the .git folder and
  // not below it.
  std::vector<fs::path> trace_files() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(repo / ".git")) {
      if (entry.path().filename().string().starts_with(".tmp")) found.push_back(entry.path());
    }
    return found;
  }

 private:
  int changes_ = 0;
};

TEST_F(HookProgress, AHookIsReportedAsItStartsPrintsAndEnds) {
  // The hook inherits GIT_TRACE2_EVENT, the path of the trace file git is writing to, and prints
  // that file's permissions. Its exit code 3 differs from the 1 git ends with, so the two cannot
  // be mixed up in the checks.
  hook("pre-commit", "echo checking >&2\nstat -c %a \"$GIT_TRACE2_EVENT\" >&2\nexit 3");
  stage_a_change();

  const HookCommandOutput output = run({"commit", "--quiet", "-m", "one"});

  EXPECT_EQ(recorder.outline(),
            (std::vector<std::string>{"started pre-commit", "output stderr", "finished pre-commit 3"}));
  EXPECT_EQ(recorder.text(), "checking\n600\n") << "the trace file is for us alone";
  ASSERT_EQ(output.hook_runs.size(), 1U);
  EXPECT_EQ(output.hook_runs[0].hook_name, "pre-commit");
  EXPECT_EQ(output.hook_runs[0].exit_code, 3);
  EXPECT_EQ(output.output, "checking\n600\n");
  EXPECT_EQ(output.exit_code, 1) << "git fails; the runner only reports it";
  EXPECT_FALSE(output.output_truncated);
  EXPECT_TRUE(trace_files().empty());
}

TEST_F(HookProgress, EveryHookStartsBeforeItEndsInTheOrderGitRanThem) {
  hook("pre-commit", "echo pre >&2");
  // Unlike pre-commit, this one prints to standard output, to show which stream its text arrives
  // on. The post-commit hook prints nothing and must be reported all the same.
  hook("commit-msg", "echo msg");
  hook("post-commit", "exit 0");
  stage_a_change();

  const HookCommandOutput output = run({"commit", "--quiet", "-m", "one"});

  ASSERT_TRUE(output.succeeded());
  std::vector<std::string> starts;
  for (const HookRun& run : output.hook_runs) starts.push_back(run.hook_name);
  EXPECT_EQ(starts, (std::vector<std::string>{"pre-commit", "commit-msg", "post-commit"}));
  const std::vector<std::string> outline = recorder.outline();
  std::vector<std::string> reported_starts;
  for (const std::string& hook_name : starts) {
    // A start that was never reported is found as end(), which is not before anything, so the
    // comparison fails for it too.
    const auto started = std::ranges::find(outline, "started " + hook_name);
    const auto finished = std::ranges::find(outline, "finished " + hook_name + " 0");
    EXPECT_LT(started, finished) << hook_name;
    EXPECT_EQ(std::ranges::count(outline, "started " + hook_name), 1) << hook_name;
  }
  for (const std::string& line : outline) {
    // "started " is 8 characters long, so the rest is the hook's name. The live events must give
    // the same order as the hook runs in the returned output.
    if (line.starts_with("started ")) reported_starts.push_back(line.substr(8));
  }
  EXPECT_EQ(reported_starts, starts);
  EXPECT_EQ(recorder.text(), "pre\nmsg\n") << "a hook's standard output reaches git's standard error";
}

TEST_F(HookProgress, RunsFromAFolderInsideTheWorkTree) {
  hook("pre-commit", "echo inside >&2");
  stage_a_change();
  fs::create_directories(repo / "sub");

  // Hooks and trace files belong to the .git folder of the work tree's root, so the run has to
  // find it from the subfolder.
  auto output = run_git_with_hook_progress(repo / "sub", {"commit", "--quiet", "-m", "one"}, recorder.callback());

  ASSERT_TRUE(output) << display_text(output.error());
  EXPECT_TRUE(output->succeeded());
  EXPECT_EQ(recorder.outline(),
            (std::vector<std::string>{"started pre-commit", "output stderr", "finished pre-commit 0"}));
  EXPECT_TRUE(trace_files().empty());
}

TEST_F(HookProgress, AHookOfAGitStartedByOurGitIsReported) {
  hook("pre-commit", "echo nested >&2");
  stage_a_change();

  // An alias that begins with "!" is run as a shell command, so the commit is made by a second git
  // started by the first.
  const HookCommandOutput output = run({"-c", "alias.nested=!git commit --quiet -m nested", "nested"});

  ASSERT_TRUE(output.succeeded()) << output.output.value_or("");
  ASSERT_EQ(output.hook_runs.size(), 1U);
  EXPECT_EQ(output.hook_runs[0].hook_name, "pre-commit");
  // Git builds the trace session id of a nested git from its parent's id, a slash and its own, so
  // a slash in the key shows that the run belongs to the inner git.
  EXPECT_NE(output.hook_runs[0].key.find('/'), std::string::npos) << output.hook_runs[0].key;
  EXPECT_EQ(recorder.outline(),
            (std::vector<std::string>{"started pre-commit", "output stderr", "finished pre-commit 0"}));
}

TEST_F(HookProgress, OutputBeyondTheLimitIsCutAndMarkedOnce) {
  // The x's alone exceed the limit, and the y's come after them on the other stream. None of the
  // y's may appear, and cutting them as well must not add a second marker.
  hook("pre-commit", "head -c 1500000 /dev/zero | tr '\\0' x >&2\nhead -c 1000 /dev/zero | tr '\\0' y");
  stage_a_change();

  const HookCommandOutput output = run({"commit", "--quiet", "-m", "one"});

  ASSERT_TRUE(output.succeeded());
  EXPECT_TRUE(output.output_truncated);
  EXPECT_EQ(output.output, std::string(commit_output_limit, 'x'));
  EXPECT_EQ(recorder.text(), *output.output);
  EXPECT_EQ(recorder.truncation_markers(), 1);
}

TEST_F(HookProgress, AProcessThatAHookLeftRunningDoesNotHoldTheRun) {
  // The background sleep keeps git's standard error open long after git has exited.
  const fs::path sleeper = fixture.root() / "sleeper.pid";
  // "$!" is the process id of the background sleep, written to a file so that the test can find
  // the process and end it.
  hook("post-commit", "echo done >&2\nsleep 120 &\necho $! > '" + sleeper.string() + "'");
  stage_a_change();

  const HookCommandOutput output = run({"commit", "--quiet", "-m", "one"});

  const pid_t left_running = test::pid_written_to(sleeper);
  // Must stop the test on 0: kill with process id 0 would signal the whole process group of the
  // test.
  ASSERT_NE(left_running, 0);
  EXPECT_TRUE(test::process_running(left_running)) << "the run waited for the hook's background process";
  ::kill(left_running, SIGKILL);
  EXPECT_TRUE(output.succeeded());
  EXPECT_EQ(output.output, "done\n");
  EXPECT_EQ(recorder.outline(),
            (std::vector<std::string>{"started post-commit", "output stderr", "finished post-commit 0"}));
}

TEST_F(HookProgress, ARunThatCannotStartIsAnErrorAndLeavesNoTraceFile) {
  const fs::path not_a_repository = fixture.root() / "plain";
  fs::create_directories(not_a_repository);
  auto outside = run_git_with_hook_progress(not_a_repository, {"commit", "-m", "x"}, recorder.callback());
  ASSERT_FALSE(outside);
  // The command named is the lookup of the git folder, not the commit: the run ends before the
  // commit is tried.
  EXPECT_EQ(std::get<GitError::CommandFailed>(outside.error().value).command, "git rev-parse --absolute-git-dir");

  // Here the repository is fine but the configured git is a file without execute permission.
  // Neither attempt may have sent an event by the end.
  const fs::path not_a_program = fixture.root() / "git-that-cannot-run";
  fixture.write_file(fixture.root(), not_a_program.filename(), "not executable");
  const test::ScopedConfiguredGit git(not_a_program);
  auto no_git = run_git_with_hook_progress(repo, {"commit", "-m", "x"}, recorder.callback());
  ASSERT_FALSE(no_git);
  EXPECT_EQ(display_text(no_git.error()), "Git executable was not found on PATH");
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_TRUE(trace_files().empty());
}

// Everything but the runs is fixed, so the output text and the truncation flag can be checked for
// being carried over into each failure.
HookCommandOutput output_of_runs(std::vector<HookRun> runs) {
  return {.hook_runs = std::move(runs), .output = "hook said no", .exit_code = 1, .output_truncated = true};
}

TEST(HookFailure, PicksTheLastFailedRunOfTheHooksAsked) {
  const HookCommandOutput output = output_of_runs({{"a:0", "pre-commit", 0},
                                                   {"a:1", "commit-msg", 1},
                                                   {"a:2", "pre-push", 2},
                                                   {"a:3", "pre-push", 4},
                                                   {"a:4", "pre-push", std::nullopt},
                                                   {"a:5", "post-checkout", 0}});
  // What a lookup returned beside what it should hold; no hook_name means that no failure is
  // expected.
  struct Case {
    std::optional<GitHookFailure> got;
    std::optional<std::string> hook_name;
    std::optional<std::int32_t> exit_status;
    bool bypass_supported;
  };
  // Of the pre-push runs, the one with code 2 is passed over for the later 4, and the last has no
  // exit status and does not count as failed. Names must match in full, so "pre-commi" finds
  // nothing. For latest_hook_failure the first list names the hooks to look at and the second
  // those that can be bypassed: commit-msg is found both times, but is bypassable only when the
  // second list has it.
  const std::vector<Case> cases = {
      {hook_failure(output, "pre-push", true), "pre-push", 4, true},
      {hook_failure(output, "post-checkout", false), std::nullopt, std::nullopt, false},
      {hook_failure(output, "pre-commi", false), std::nullopt, std::nullopt, false},
      {latest_hook_failure(output, {"pre-commit", "commit-msg"}, {"pre-commit"}), "commit-msg", 1, false},
      {latest_hook_failure(output, {"pre-commit", "commit-msg"}, {"commit-msg"}), "commit-msg", 1, true},
      {latest_hook_failure(output, {"pre-commit", "post-checkout"}, {}), std::nullopt, std::nullopt, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    ASSERT_EQ(c.got.has_value(), c.hook_name.has_value()) << i;
    if (!c.got) continue;
    EXPECT_EQ(c.got->hook_name, *c.hook_name) << i;
    EXPECT_EQ(c.got->exit_status, c.exit_status) << i;
    EXPECT_EQ(c.got->bypass_supported, c.bypass_supported) << i;
    EXPECT_EQ(c.got->output, "hook said no") << i;
    EXPECT_TRUE(c.got->output_truncated) << i;
  }
}

class HookOperations : public HookProgress {
 protected:
  fs::path remote = fixture.root() / "remote.git";

  // Commits before a test installs its hooks, so main has something to push or switch from and no
  // hook has run yet.
  void SetUp() override {
    fixture.git(fixture.root(), {"init", "--quiet", "--bare", remote.string()});
    fixture.git(repo, {"remote", "add", "origin", remote.string()});
    stage_a_change();
    fixture.git(repo, {"commit", "--quiet", "-m", "first"});
  }

  std::string remote_head() {
    // With --verify --quiet, rev-parse prints nothing for a missing branch, so an empty text means
    // that no push has arrived.
    return fixture.run_git(remote, {"rev-parse", "--verify", "--quiet", "main"}).stdout_text();
  }
};

TEST_F(HookOperations, APushRefusedByPrePushIsAHookRejection) {
  hook("pre-push", "echo not today >&2\nexit 1");

  // A refusal by the hook comes back as a value holding a GitHookFailure, not as an error, so the
  // result itself must be present.
  auto refused = push_hook_operation(repo, {"push", "origin", "main"}, "Pushed", false, recorder.callback());

  ASSERT_TRUE(refused) << display_text(refused.error());
  const auto* failure = std::get_if<GitHookFailure>(&refused->value);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->hook_name, "pre-push");
  EXPECT_EQ(failure->exit_status, 1);
  EXPECT_TRUE(failure->bypass_supported);
  EXPECT_NE(failure->output.value_or("").find("not today"), std::string::npos);
  EXPECT_TRUE(remote_head().empty());

  // The hook is still installed and would still exit 1, so the push can only get through if the
  // hook is skipped.
  auto bypassed = push_hook_operation(repo, {"push", "origin", "main"}, "Pushed", true, recorder.callback());

  ASSERT_TRUE(bypassed) << display_text(bypassed.error());
  const auto* done = std::get_if<GitHookAttemptCompleted<OperationResult>>(&bypassed->value);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->result.message, "Pushed");
  EXPECT_EQ(done->result.repo_path, repo.string());
  EXPECT_EQ(done->result.backend_used, "git-cli");
  EXPECT_FALSE(done->hook_warning);
  EXPECT_FALSE(remote_head().empty());
}

TEST_F(HookOperations, APushThatFailsWithoutAHookToBlameIsTheCommandThatFailed) {
  struct Case {
    bool bypass;
    std::string command;
  };
  // "nowhere" is not a configured remote and no hook is installed, so git itself gives up, with
  // status 128. The reported command also shows where the bypass option goes: right after "push".
  for (const Case& c : {Case{false, "git push nowhere main"}, Case{true, "git push --no-verify nowhere main"}}) {
    auto failed = push_hook_operation(repo, {"push", "nowhere", "main"}, "Pushed", c.bypass, recorder.callback());
    ASSERT_FALSE(failed);
    const auto& error = std::get<GitError::CommandFailed>(failed.error().value);
    EXPECT_EQ(error.command, c.command);
    EXPECT_NE(error.stderr_text.find("nowhere"), std::string::npos) << error.stderr_text;
    EXPECT_EQ(error.status, 128);
  }
}

TEST_F(HookOperations, AFailingPostCheckoutHookIsAWarningOfACompletedSwitch) {
  fixture.git(repo, {"branch", "other"});
  // Git runs post-checkout after the switch is made and takes over its exit status, so git fails
  // here although the branch has changed.
  hook("post-checkout", "echo unhappy >&2\nexit 1");

  auto switched = completed_hook_operation(repo, {"switch", "other"}, "Switched", recorder.callback());

  ASSERT_TRUE(switched) << display_text(switched.error());
  const auto* done = std::get_if<GitHookAttemptCompleted<OperationResult>>(&switched->value);
  ASSERT_NE(done, nullptr);
  ASSERT_TRUE(done->hook_warning);
  EXPECT_EQ(done->hook_warning->hook_name, "post-checkout");
  EXPECT_FALSE(done->hook_warning->bypass_supported);
  EXPECT_EQ(fixture.git(repo, {"branch", "--show-current"}), "other\n");

  // The same hook is in place, but git finds no such branch and never gets to run it, so this is
  // an error and not a warning.
  auto missing = completed_hook_operation(repo, {"switch", "missing"}, "Switched", recorder.callback());
  ASSERT_FALSE(missing);
  EXPECT_EQ(std::get<GitError::CommandFailed>(missing.error().value).command, "git switch missing");
}

}  // namespace
}  // namespace pelmor::git
