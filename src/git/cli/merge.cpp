/*
 * Runs git merge for a branch and turns what git leaves behind into a reply, a hook refusal or an
 * error. Both merge entry points first build a plan, which checks the repository's state and the
 * arguments before git starts, and afterwards read the unmerged paths from the repository, because
 * the exit code alone does not tell a conflict from a refusal. The variant with hook progress also
 * compares HEAD before and after, and aborts the merge that a refusing hook left behind. Nothing
 * is kept between calls; the state lives in the repository.
 */
#include "merge.h"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "git/cli/sequencer_probes.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

// The hooks that can refuse a merge commit, and those of them that --no-verify skips.
const std::vector<std::string_view> refusing_merge_hooks = {"pre-merge-commit", "prepare-commit-msg", "commit-msg"};
const std::vector<std::string_view> bypassable_merge_hooks = {"pre-merge-commit", "commit-msg"};

// What a merge needs once its request has passed the checks; the branch name is kept for the
// reply's message.
struct PlannedMerge {
  fs::path repository;
  std::string branch;
  GitArgumentList args;
};

// The state checks come first, so a request made in the middle of another operation is refused for
// that, even when its branch name is bad too. When several operations are in progress, the first
// in this order is named.
std::expected<PlannedMerge, GitError> plan_merge(const MergeRequest& request, bool skip_hooks) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  const SequencerState state = read_sequencer_state(*repository);
  if (state.merge) return std::unexpected(invalid_input("Cannot start merge while another merge is in progress"));
  if (state.rebase) return std::unexpected(invalid_input("Cannot start merge while a rebase is in progress"));
  if (state.am) return std::unexpected(invalid_input("Cannot start merge while an am session is in progress"));
  if (state.cherry_pick) return std::unexpected(invalid_input("Cannot start merge while a cherry-pick is in progress"));
  GitArguments arguments{"merge"};
  if (skip_hooks) arguments.add("--no-verify");
  if (request.no_ff.value_or(false)) arguments.add("--no-ff");
  if (request.ff_only.value_or(false)) arguments.add("--ff-only");
  // The message is the value of -m, which git never reads as an option of its own.
  if (request.message) arguments.add("-m").add(*request.message);
  // A branch name that is not accepted shows up only as the error of build(), so the result must
  // be checked before the arguments are used.
  auto args = arguments.add_revision("Branch name", request.branch_name).build();
  if (!args) return std::unexpected(std::move(args.error()));
  return PlannedMerge{.repository = std::move(*repository), .branch = request.branch_name, .args = std::move(*args)};
}

// The reply once git has run: conflicts when git left unmerged paths, which is how git tells a
// merge that stopped on them from one it made (or one whose git was ended before it finished).
MergeResult merge_result(const PlannedMerge& plan, std::vector<std::string> conflicted,
                         std::optional<std::string> output) {
  // Taken before the list is moved into the result. From there on the list is read through the
  // result, as the message below does for its count.
  const bool conflicts = !conflicted.empty();
  MergeResult result{.output = std::move(output),
                     .repo_path = path_to_string(plan.repository),
                     .backend_used = std::string(cli_backend_label),
                     .success = !conflicts,
                     .has_conflicts = conflicts,
                     .conflicted_files = std::move(conflicted)};
  result.message =
      conflicts ? fmt::format("Merge conflicts in {} file(s) - resolve and commit", result.conflicted_files.size())
                : fmt::format("Merged '{}' into current branch", plan.branch);
  return result;
}

// The status stays empty because this also serves an abort that git reported as done but that left
// the merge in progress, where there is no failing exit code to give.
GitError rollback_failed(std::string text) {
  return {
      GitError::CommandFailed{.command = "git merge --abort", .stderr_text = std::move(text), .status = std::nullopt}};
}

}  // namespace

std::expected<MergeResult, GitError> merge_branch(const MergeRequest& request) {
  auto plan = plan_merge(request, false);
  if (!plan) return std::unexpected(std::move(plan.error()));
  // Exit code 1 is allowed because git uses it for a stop on conflicts, which is a reply here and
  // not an error.
  auto end = run_git_to_end({.kind = GitRunKind::requested,
                             .arguments = plan->args,
                             .working_directory = plan->repository,
                             .allowed_exit_codes = {1}});
  if (!end) return std::unexpected(std::move(end.error()));
  std::vector<std::string> conflicted = get_conflicted_files(plan->repository);
  // git exits 1 also when it refuses to touch local changes: nothing was merged then.
  if (end->refusal && conflicted.empty()) return std::unexpected(std::move(*end->refusal));
  return merge_result(*plan, std::move(conflicted), std::move(end->output));
}

// The order of the checks matters: a refusing hook is handled first, then the post-merge hook and
// the conflicts are looked up, and only then is git's own failure judged, since each of the
// earlier findings can explain it.
std::expected<GitHookAttemptResult<MergeResult>, GitError> merge_branch_with_progress(
    const MergeRequest& request, bool skip_hooks, const HookProgressCallback& progress) {
  auto plan = plan_merge(request, skip_hooks);
  if (!plan) return std::unexpected(std::move(plan.error()));
  // Must be read before git runs: a changed HEAD is the later proof that the merge was made.
  const std::optional<std::string> head_before = try_rev_parse(plan->repository, "HEAD");
  auto output = run_git_with_hook_progress(plan->repository, plan->args, progress);
  if (!output) return std::unexpected(std::move(output.error()));
  if (auto refusal = latest_hook_failure(*output, refusing_merge_hooks, bypassable_merge_hooks)) {
    // The rollback still needs the refusal, so it is moved into the reply only afterwards. A
    // failed rollback is returned in place of the refusal and names the hook itself.
    if (auto rolled_back = rollback_merge_after_hook_failure(plan->repository, *refusal); !rolled_back)
      return std::unexpected(std::move(rolled_back.error()));
    return GitHookAttemptResult<MergeResult>{std::move(*refusal)};
  }
  std::optional<GitHookFailure> warning = hook_failure(*output, "post-merge", false);
  std::vector<std::string> conflicted = get_conflicted_files(plan->repository);
  // A failing post-merge hook excuses git's failure only when the merge was made; a git ended by a
  // signal is a failure whatever it left.
  const bool merged_with_warning =
      warning && output->signal == 0 && try_rev_parse(plan->repository, "HEAD") != head_before;
  // Exit code 1 with two unmerged paths passes on to the conflict reply; the same paths after git
  // was ended by a signal are an error. With no unmerged paths, a failure passes only when the
  // post-merge hook failed and HEAD moved.
  if (!output->succeeded() && (conflicted.empty() || output->signal != 0) && !merged_with_warning)
    return std::unexpected(hook_command_failed(plan->args, *output));
  return GitHookAttemptResult<MergeResult>{
      GitHookAttemptCompleted<MergeResult>{.result = merge_result(*plan, std::move(conflicted), output->output),
                                           .hook_warning = std::move(warning),
                                           .output_truncated = output->output_truncated}};
}

std::expected<void, GitError> rollback_merge_after_hook_failure(const fs::path& repository,
                                                                const GitHookFailure& refusal) {
  // A hook can fail with no merge left in progress; there is nothing to undo then, and git merge
  // --abort would itself fail.
  if (!is_merge_in_progress(repository)) return {};
  auto aborted =
      run_git({.kind = GitRunKind::requested, .arguments = {"merge", "--abort"}, .working_directory = repository});
  if (!aborted) {
    // Carries both the hook's output and the abort's failure, since this error replaces the
    // refusal and the hook's output would otherwise be lost.
    return std::unexpected(rollback_failed(
        fmt::format("PELMOR_MERGE_HOOK_ROLLBACK_FAILED: {}\nHook output:\n{}\nRollback failure:\n{}", refusal.hook_name,
                    refusal.output.value_or("No hook output was captured."), display_text(aborted.error()))));
  }
  // The repository is probed again even though the abort succeeded, so that a plain refusal is
  // reported only when no merge is left in progress.
  if (is_merge_in_progress(repository))
    return std::unexpected(rollback_failed("PELMOR_MERGE_HOOK_ROLLBACK_INCOMPLETE: " + refusal.hook_name));
  return {};
}

std::expected<OperationResult, GitError> merge_abort(const RepoRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  // Checked up front so that the user gets this sentence and not git's own failure text.
  if (!is_merge_in_progress(*repository)) return std::unexpected(invalid_input("No merge in progress to abort"));
  auto aborted =
      run_git({.kind = GitRunKind::requested, .arguments = {"merge", "--abort"}, .working_directory = *repository});
  if (!aborted) return std::unexpected(std::move(aborted.error()));
  return operation_result("Merge aborted", *aborted, *repository);
}

}  // namespace pelmor::git
