#include "pull.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "git/cli/merge.h"
#include "git/cli/pull_analysis.h"
#include "git/cli/sequencer_probes.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "git/url_redaction.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

// How a pull integrates its upstream: as git's configuration says, or as its strategy fixes.
enum class IntegrationKind { configured, merge, rebase };

constexpr std::string_view plain_conflict_message =
    "Pull started a conflict resolution flow. Resolve the conflicts, then continue or complete the operation.";

// The hooks whose failure refuses a rebasing pull (none can be skipped on a retry), those that
// refuse a merging one with those of them that --no-verify skips, and those that fail only after the
// branch has moved.
const std::vector<std::string_view> pull_refusing_rebase_hooks = {"pre-rebase", "prepare-commit-msg", "commit-msg",
                                                                  "applypatch-msg", "pre-applypatch"};
const std::vector<std::string_view> pull_refusing_merge_hooks = {"pre-merge-commit", "prepare-commit-msg",
                                                                 "commit-msg"};
const std::vector<std::string_view> pull_bypassable_merge_hooks = {"pre-merge-commit", "commit-msg"};
const std::vector<std::string_view> post_pull_hooks = {"post-merge", "post-rewrite"};

// A checked pull: its arguments after "git", its two replies, and the operations in progress before
// it ran, so that only a merge or rebase the pull itself started counts as its conflict.
struct PlannedPull {
  fs::path repository;
  GitArgumentList args;
  std::string success_message;
  std::string_view conflict_message;
  IntegrationKind kind = IntegrationKind::configured;
  SequencerState before;
};

std::expected<PlannedPull, GitError> plan_plain_pull(const RepoRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  std::string message = "Pulled latest changes in " + path_to_string(*repository);
  return PlannedPull{.repository = *repository,
                     .args = {"pull"},
                     .success_message = std::move(message),
                     .conflict_message = plain_conflict_message,
                     .kind = IntegrationKind::configured,
                     .before = read_sequencer_state(*repository)};
}

// One way of pulling by strategy: when the analysis allows it, and what it runs and answers.
struct StrategyWay {
  PullStrategy strategy;
  bool allowed_when_divergent;  // besides behind only
  std::string_view refusal;
  std::string_view option;
  std::string_view success_message;
  std::string_view conflict_message;
  IntegrationKind kind;
};

constexpr StrategyWay strategy_ways[] = {
    {PullStrategy::ff_only, false, "Fast-forward pull is only available when the branch is behind its upstream.",
     "--ff-only", "Fast-forward pull complete.", plain_conflict_message, IntegrationKind::merge},
    {PullStrategy::rebase, true, "Rebase pull is only available when remote changes need to be integrated.", "--rebase",
     "Rebase pull complete.",
     "Rebase started and needs conflict resolution. Resolve the conflicts, then continue the rebase.",
     IntegrationKind::rebase},
    {PullStrategy::merge, true, "Merge pull is only available when remote changes need to be integrated.",
     "--no-rebase", "Merge pull complete.",
     "Merge started and needs conflict resolution. Resolve the conflicts, then complete or abort the merge.",
     IntegrationKind::merge},
};

std::expected<PlannedPull, GitError> plan_strategy_pull(const PullStrategyRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto analysis = build_pull_analysis(*repository);
  if (!analysis) return std::unexpected(std::move(analysis.error()));
  const StrategyWay& way =
      *std::ranges::find(strategy_ways, request.strategy, [](const StrategyWay& row) { return row.strategy; });
  const bool allowed = analysis->state == PullState::behind_only ||
                       (way.allowed_when_divergent && analysis->state == PullState::divergent);
  if (!allowed) return std::unexpected(invalid_input(std::string(way.refusal)));
  return PlannedPull{.repository = *repository,
                     .args = {"pull", std::string(way.option)},
                     .success_message = std::string(way.success_message),
                     .conflict_message = way.conflict_message,
                     .kind = way.kind,
                     .before = read_sequencer_state(*repository)};
}

// Whether the pull left a merge or a rebase that was not in progress before it: a pull refused for
// an unfinished merge also fails with MERGE_HEAD there, and that is no conflict of its own.
bool entered_conflict(const SequencerState& before, const SequencerState& after) {
  return (after.merge && !before.merge) || (after.rebase && !before.rebase);
}

std::expected<OperationResult, GitError> execute_pull(const PlannedPull& plan) {
  auto output = run_git({.kind = GitRunKind::requested, .arguments = plan.args, .working_directory = plan.repository});
  if (output) return operation_result(plan.success_message, redact_url_passwords(*output), plan.repository);
  const auto* failed = std::get_if<GitError::CommandFailed>(&output.error().value);
  if (failed == nullptr || !entered_conflict(plan.before, read_sequencer_state(plan.repository))) {
    return std::unexpected(std::move(output.error()));
  }
  return operation_result(std::string(plan.conflict_message), failed->stderr_text, plan.repository);
}

bool hook_ran(const HookCommandOutput& output, std::string_view hook_name) {
  return std::ranges::any_of(output.hook_runs, [&](const HookRun& run) { return run.hook_name == hook_name; });
}

std::expected<GitHookAttemptResult<OperationResult>, GitError> execute_pull_with_progress(
    const PlannedPull& plan, bool skip_hooks, const HookProgressCallback& progress) {
  GitArgumentList args = plan.args;
  if (skip_hooks) args.emplace_back("--no-verify");
  const std::optional<std::string> head_before = try_rev_parse(plan.repository, "HEAD");
  auto output = run_git_with_hook_progress(plan.repository, args, progress);
  if (!output) return std::unexpected(std::move(output.error()));
  // Git names the remote's URL as it was configured, credentials and all.
  if (output->output) output->output = redact_url_passwords(*output->output);
  const SequencerState after = read_sequencer_state(plan.repository);
  const bool rebasing = plan.kind == IntegrationKind::rebase ||
                        (plan.kind == IntegrationKind::configured && (hook_ran(*output, "pre-rebase") || after.rebase));
  if (rebasing) {
    if (!output->succeeded()) {
      if (auto refusal = latest_hook_failure(*output, pull_refusing_rebase_hooks, {}))
        return GitHookAttemptResult<OperationResult>{std::move(*refusal)};
    }
  } else if (auto refusal = latest_hook_failure(*output, pull_refusing_merge_hooks, pull_bypassable_merge_hooks)) {
    if (auto rolled_back = rollback_merge_after_hook_failure(plan.repository, *refusal); !rolled_back)
      return std::unexpected(std::move(rolled_back.error()));
    return GitHookAttemptResult<OperationResult>{std::move(*refusal)};
  }
  std::optional<GitHookFailure> warning = latest_hook_failure(*output, post_pull_hooks, {});
  if (output->succeeded()) return completed_hook_attempt(plan.repository, plan.success_message, *output, warning);
  // A failing post hook excuses git's failure only when the pull did move the branch.
  if (warning && try_rev_parse(plan.repository, "HEAD") != head_before)
    return completed_hook_attempt(plan.repository, plan.success_message, *output, std::move(warning));
  if (entered_conflict(plan.before, after))
    return completed_hook_attempt(plan.repository, std::string(plan.conflict_message), *output, std::move(warning));
  return std::unexpected(hook_command_failed(args, *output));
}

}  // namespace

std::expected<OperationResult, GitError> pull_changes(const RepoRequest& request) {
  auto plan = plan_plain_pull(request);
  if (!plan) return std::unexpected(std::move(plan.error()));
  return execute_pull(*plan);
}

std::expected<OperationResult, GitError> pull_with_strategy(const PullStrategyRequest& request) {
  auto plan = plan_strategy_pull(request);
  if (!plan) return std::unexpected(std::move(plan.error()));
  return execute_pull(*plan);
}

std::expected<GitHookAttemptResult<OperationResult>, GitError> pull_changes_with_progress(
    const RepoRequest& request, bool skip_hooks, const HookProgressCallback& progress) {
  auto plan = plan_plain_pull(request);
  if (!plan) return std::unexpected(std::move(plan.error()));
  return execute_pull_with_progress(*plan, skip_hooks, progress);
}

std::expected<GitHookAttemptResult<OperationResult>, GitError> pull_with_strategy_with_progress(
    const PullStrategyRequest& request, bool skip_hooks, const HookProgressCallback& progress) {
  auto plan = plan_strategy_pull(request);
  if (!plan) return std::unexpected(std::move(plan.error()));
  return execute_pull_with_progress(*plan, skip_hooks, progress);
}

}  // namespace pelmor::git
