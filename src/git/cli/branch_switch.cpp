/*
 * Switches branches with `git switch` and keeps `git checkout` as the second way. plan_switch
 * makes the checks and builds both commands before either runs, so falling back needs no further
 * preparation. The entry points differ in when they fall back: switch_branch does so after any
 * failure, switch_branch_with_progress only when git does not know `switch`.
 */
#include "branch_switch.h"

#include <fmt/format.h>

#include <string>

#include "git/cli/operation_guard.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "support/white_space.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

// A checked switch: the repository, the trimmed name and both ways of switching to it. The
// checkout ends with "--", so a name that is also a file never restores that file.
struct PlannedSwitch {
  fs::path repository;
  std::string name;
  GitArgumentList switch_args;
  GitArgumentList checkout_args;

  std::string message() const { return fmt::format("Switched to branch '{}'", name); }
};

std::expected<PlannedSwitch, GitError> plan_switch(const BranchRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  const std::string name(support::trim_white_space(request.branch_name));
  if (name.empty()) return std::unexpected(invalid_input("Branch name cannot be empty"));
  if (auto free = ensure_no_active_branch_operation(*repository, "switch branches"); !free) {
    return std::unexpected(std::move(free.error()));
  }
  // `switch` takes branches and never paths, so this form needs no closing "--".
  auto switch_args = GitArguments{"switch"}.add_revision("Branch name", name).build();
  if (!switch_args) return std::unexpected(std::move(switch_args.error()));
  auto checkout_args = GitArguments{"checkout"}.add_name("Branch name", name).add_paths({}).build();
  if (!checkout_args) return std::unexpected(std::move(checkout_args.error()));
  return PlannedSwitch{.repository = std::move(*repository),
                       .name = name,
                       .switch_args = std::move(*switch_args),
                       .checkout_args = std::move(*checkout_args)};
}

}  // namespace

std::expected<OperationResult, GitError> switch_branch(const BranchRequest& request) {
  auto plan = plan_switch(request);
  if (!plan) return std::unexpected(std::move(plan.error()));
  // The reason `switch` failed is dropped. If checkout fails as well, its error is the one
  // returned, which for a missing branch or conflicting changes still names the cause.
  if (!run_git(
          {.kind = GitRunKind::requested, .arguments = plan->switch_args, .working_directory = plan->repository})) {
    auto checked_out = run_git(
        {.kind = GitRunKind::requested, .arguments = plan->checkout_args, .working_directory = plan->repository});
    if (!checked_out) return std::unexpected(std::move(checked_out.error()));
  }
  return operation_result(plan->message(), "", plan->repository);
}

std::expected<GitHookAttemptResult<OperationResult>, GitError> switch_branch_with_progress(
    const BranchRequest& request, const HookProgressCallback& progress) {
  auto plan = plan_switch(request);
  if (!plan) return std::unexpected(std::move(plan.error()));
  auto output = run_git_with_hook_progress(plan->repository, plan->switch_args, progress);
  if (!output) return std::unexpected(std::move(output.error()));
  // A second run is allowed only when the first cannot have changed anything: it failed, no hook
  // ran and git said that it lacks the command. Absent output counts as empty text and does not
  // match.
  const bool no_switch_command = !output->succeeded() && output->hook_runs.empty() &&
                                 output->output.value_or("").find("'switch' is not a git command") != std::string::npos;
  if (no_switch_command)
    return completed_hook_operation(plan->repository, plan->checkout_args, plan->message(), progress);
  std::optional<GitHookFailure> warning = hook_failure(*output, "post-checkout", false);
  // post-checkout runs after the switch, so its failure leaves the new branch checked out and is
  // reported as a warning. A failed exit without that warning is the switch's own failure.
  if (!output->succeeded() && !warning) return std::unexpected(hook_command_failed(plan->switch_args, *output));
  return completed_hook_attempt(plan->repository, plan->message(), *output, std::move(warning));
}

}  // namespace pelmor::git
