#pragma once
// Running git so that the window can follow its hooks: which hook starts and ends, and everything
// git and its hooks print, as it happens. Used by the commit and by every operation whose hooks the
// window shows (push, pull, merge, rebase, branch switch, ...), together with the ways of turning the
// run into a hook outcome that those operations share.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "git/cli/hook_trace.h"
#include "git/git_arguments.h"
#include "git/git_error.h"
#include "git/records/commit_progress_records.h"
#include "git/records/hook_outcomes.h"
#include "git/records/operation_results.h"

namespace pelmor::git {

// Receives each progress event of a run. The runner calls it from the caller's thread only, one
// event at a time.
using HookProgressCallback = std::function<void(const CommitProgressEvent&)>;

// What a run with hook progress produced.
struct HookCommandOutput {
  std::vector<HookRun> hook_runs;         // in the order the hooks started
  std::optional<std::string> output;      // both streams as captured; absent when empty or only white space
  std::optional<std::int32_t> exit_code;  // absent when git was ended by a signal
  int signal = 0;                         // the signal that ended git, 0 when it exited
  bool output_truncated = false;          // the output reached commit_output_limit and was cut

  bool succeeded() const { return exit_code == 0; }
};

// Runs git with `args` in `repository` (normalised by the caller), its trace2 events written to a
// temporary file in the repository's Git directory, and reports through `progress`: "hookStarted"
// and "hookFinished" as the trace shows them (each hook's start before its output, its end after
// it), and "output" for each chunk git or a hook prints, the captured text being limited as
// CommitOutputCapture says. A failing git is not an error here: the caller judges the exit code.
// Once git has exited, output still arriving is read for a short time only, so a process that a
// hook left running with git's pipes open cannot hold the run. Git runs as the leader of a process
// group of its own, which its hooks join; once `stop` is requested the group is ended and the run
// fails as Io.
std::expected<HookCommandOutput, GitError> run_git_with_hook_progress(const std::filesystem::path& repository,
                                                                      const GitArgumentList& args,
                                                                      const HookProgressCallback& progress,
                                                                      std::stop_token stop = {});

// The last run of `hook_name` that exited with a code other than 0.
std::optional<GitHookFailure> hook_failure(const HookCommandOutput& output, std::string_view hook_name,
                                           bool bypass_supported);

// The last failed run of any of `candidates`; bypass is supported when its hook is one of
// `bypassable`.
std::optional<GitHookFailure> latest_hook_failure(const HookCommandOutput& output,
                                                  const std::vector<std::string_view>& candidates,
                                                  const std::vector<std::string_view>& bypassable);

// "completed" with `success_message` and the run's captured output; `warning` names a hook that
// failed once the change was made.
GitHookAttemptResult<OperationResult> completed_hook_attempt(const std::filesystem::path& repository,
                                                             std::string success_message,
                                                             const HookCommandOutput& output,
                                                             std::optional<GitHookFailure> warning);

// The command-failed error of a run that failed without a hook to blame: the command text "git "
// and `args`, the captured output as standard error.
GitError hook_command_failed(const GitArgumentList& args, const HookCommandOutput& output);

// A run guarded by the pre-push hook (tag push, deletion of a remote tag or branch). With
// `bypass_hooks`, "--no-verify" follows the subcommand. A failing pre-push hook is "hookRejected";
// any other failure of git is an error.
std::expected<GitHookAttemptResult<OperationResult>, GitError> push_hook_operation(
    const std::filesystem::path& repository, const GitArgumentList& args, std::string success_message,
    bool bypass_hooks, const HookProgressCallback& progress);

// A run that checks out a commit (branch switch). Its post-checkout hook cannot stop it: a failing
// one makes git fail after the checkout is done, which is "completed" with the hook as the warning.
std::expected<GitHookAttemptResult<OperationResult>, GitError> completed_hook_operation(
    const std::filesystem::path& repository, const GitArgumentList& args, std::string success_message,
    const HookProgressCallback& progress);

}  // namespace pelmor::git
