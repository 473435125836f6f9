/*
 * Runs a rebase as a planned step: plan_start or plan_continue checks the request and records what
 * is needed to judge the run, then run_step or run_step_with_progress runs git and looks at the
 * repository again. The state git leaves is read along with the exit code, because git exits with
 * 1 both when it stops midway and when it refuses to begin. A plan belongs to the run right after
 * it, since a continue compares HEAD with the commit noted while planning. Aborting needs no such
 * judgement and runs git directly.
 */
#include "rebase.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "git/cli/dropped_commits.h"
#include "git/cli/operation_guard.h"
#include "git/cli/sequencer_probes.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "support/white_space.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

// The hooks whose failure stops a rebase. None of them can be skipped.
const std::vector<std::string_view> refusing_rebase_hooks = {"pre-rebase", "pre-commit",     "prepare-commit-msg",
                                                             "commit-msg", "applypatch-msg", "pre-applypatch"};

// One run of git that starts or continues a rebase, and how to tell a run that did nothing.
struct RebaseStep {
  fs::path repository;
  GitArgumentList args;
  std::string finished_message;  // when no rebase is left in progress
  // A start that fails without a rebase in progress did nothing; a continue did its work when it
  // moved HEAD from where it stood before.
  bool judged_by_head = false;
  std::optional<std::string> head_before{};
  // The stopped commit a continue leaves out, which git may not mention.
  std::optional<std::string> expected_drop{};

  // Meant for a run that has failed: after a start that succeeded no rebase is left either, and
  // this would answer true.
  bool did_nothing(bool in_progress) const {
    if (in_progress) return false;
    // For a start the first half settles it and HEAD is not looked up. For a continue, a HEAD that
    // moved counts as work done despite the failing exit; one that could be resolved neither
    // before nor now counts as not moved.
    return !judged_by_head || try_rev_parse(repository, "HEAD") == head_before;
  }
};

std::expected<RebaseStep, GitError> plan_start(const RebaseRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  if (auto free = ensure_no_active_branch_operation(*repository, "start a rebase"); !free)
    return std::unexpected(std::move(free.error()));
  // The trimmed text is what git gets and what the message quotes: " main " becomes main, and a
  // target of spaces alone is refused.
  const std::string target(support::trim_white_space(request.onto));
  if (target.empty()) return std::unexpected(invalid_input("Rebase target cannot be empty"));
  auto args = GitArguments{"rebase"}.add_revision("Rebase target", target).build();
  if (!args) return std::unexpected(std::move(args.error()));
  return RebaseStep{.repository = std::move(*repository),
                    .args = std::move(*args),
                    .finished_message = fmt::format("Rebased current branch onto '{}'", target)};
}

std::expected<RebaseStep, GitError> plan_continue(const RepoRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  if (!is_rebase_in_progress(*repository)) return std::unexpected(invalid_input("No rebase in progress to continue"));
  // HEAD and the commit that may be dropped have to be read before git runs, as the continue can
  // change both answers, and before the return below moves the repository path away.
  std::optional<std::string> head = try_rev_parse(*repository, "HEAD");
  std::optional<std::string> drop = commit_continue_drops(*repository);
  // The command "true" exits successfully without touching the file, so git keeps the commit
  // message as it is and does not wait for someone to close an editor.
  return RebaseStep{.repository = std::move(*repository),
                    .args = {"-c", "core.editor=true", "rebase", "--continue"},
                    .finished_message = "Rebase complete",
                    .judged_by_head = true,
                    .head_before = std::move(head),
                    .expected_drop = std::move(drop)};
}

// The reply from the repository's state after the step.
RebaseResult rebase_result(const RebaseStep& step, bool in_progress, std::optional<std::string> output) {
  RebaseResult result{.output = std::move(output),
                      .repo_path = path_to_string(step.repository),
                      .backend_used = std::string(cli_backend_label),
                      .success = true,
                      .rebase_in_progress = in_progress};
  // Conflicted files are looked for only while a rebase is left. Two of them give "Rebase
  // conflicts in 2 file(s) - resolve and continue" with success false; a rebase still in progress
  // with none counts as a success and reads "Rebase continued".
  if (in_progress) result.conflicted_files = get_conflicted_files(step.repository);
  if (!result.conflicted_files.empty()) {
    result.success = false;
    result.has_conflicts = true;
    result.message =
        fmt::format("Rebase conflicts in {} file(s) - resolve and continue", result.conflicted_files.size());
  } else {
    result.message = in_progress ? "Rebase continued" : step.finished_message;
  }
  result.message = with_dropped_commits(std::move(result.message), result.output.value_or(""), step.expected_drop);
  return result;
}

std::expected<RebaseResult, GitError> run_step(const RebaseStep& step) {
  // Exit code 1 is let through because only the repository can tell its two meanings apart; other
  // failures end at the check below.
  auto end = run_git_to_end({.kind = GitRunKind::requested,
                             .arguments = step.args,
                             .working_directory = step.repository,
                             .allowed_exit_codes = {1}});
  if (!end) return std::unexpected(std::move(end.error()));
  const bool in_progress = is_rebase_in_progress(step.repository);
  // git also exits 1 when it refuses to start (local changes): that is no rebase.
  if (end->refusal && step.did_nothing(in_progress)) return std::unexpected(std::move(*end->refusal));
  return rebase_result(step, in_progress, end->output.empty() ? std::nullopt : std::optional(std::move(end->output)));
}

std::expected<GitHookAttemptResult<RebaseResult>, GitError> run_step_with_progress(
    const RebaseStep& step, const HookProgressCallback& progress) {
  auto output = run_git_with_hook_progress(step.repository, step.args, progress);
  if (!output) return std::unexpected(std::move(output.error()));
  // A refusing hook is looked for first, since its failure would otherwise pass for a stop or a
  // plain git error. Nothing is aborted here, so a rebase the hook stopped midway stays in
  // progress.
  if (!output->succeeded()) {
    if (auto refusal = latest_hook_failure(*output, refusing_rebase_hooks, {}))
      return GitHookAttemptResult<RebaseResult>{std::move(*refusal)};
  }
  // Git runs post-rewrite once the commits are rewritten, so its failure refuses nothing and goes
  // beside the result as a warning.
  std::optional<GitHookFailure> warning = hook_failure(*output, "post-rewrite", false);
  const bool in_progress = is_rebase_in_progress(step.repository);
  const bool stopped = output->exit_code == 1;
  // Without a warning, exit code 128 is an error whatever the state, and exit code 1 only if
  // nothing was done: a start refused over local changes fails, a start stopped on conflicts gets
  // a reply. With a warning the result is reported although git's exit code says failure.
  if (!output->succeeded() && !warning && (!stopped || step.did_nothing(in_progress)))
    return std::unexpected(hook_command_failed(step.args, *output));
  return GitHookAttemptResult<RebaseResult>{
      GitHookAttemptCompleted<RebaseResult>{.result = rebase_result(step, in_progress, output->output),
                                            .hook_warning = std::move(warning),
                                            .output_truncated = output->output_truncated}};
}

}  // namespace

std::expected<RebaseResult, GitError> rebase_start(const RebaseRequest& request) {
  auto step = plan_start(request);
  if (!step) return std::unexpected(std::move(step.error()));
  return run_step(*step);
}

std::expected<GitHookAttemptResult<RebaseResult>, GitError> rebase_start_with_progress(
    const RebaseRequest& request, const HookProgressCallback& progress) {
  auto step = plan_start(request);
  if (!step) return std::unexpected(std::move(step.error()));
  return run_step_with_progress(*step, progress);
}

std::expected<RebaseResult, GitError> rebase_continue(const RepoRequest& request) {
  auto step = plan_continue(request);
  if (!step) return std::unexpected(std::move(step.error()));
  return run_step(*step);
}

std::expected<GitHookAttemptResult<RebaseResult>, GitError> rebase_continue_with_progress(
    const RepoRequest& request, const HookProgressCallback& progress) {
  auto step = plan_continue(request);
  if (!step) return std::unexpected(std::move(step.error()));
  return run_step_with_progress(*step, progress);
}

std::expected<OperationResult, GitError> rebase_abort(const RepoRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  if (!is_rebase_in_progress(*repository)) return std::unexpected(invalid_input("No rebase in progress to abort"));
  // No failing exit code is let through here: an abort either succeeds or is reported as git's
  // error.
  auto aborted =
      run_git({.kind = GitRunKind::requested, .arguments = {"rebase", "--abort"}, .working_directory = *repository});
  if (!aborted) return std::unexpected(std::move(aborted.error()));
  return operation_result("Rebase aborted", *aborted, *repository);
}

}  // namespace pelmor::git
