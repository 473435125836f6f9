/*
 * Turns a creation request into a git command and then, for tracking, a second one. The path is
 * the same for both entry points: prepare normalises the folder, refuses during an unfinished
 * operation and plans the branch; creation_arguments builds the command from the plan alone;
 * finish_branch runs once the branch exists, since git can set an upstream only on an existing
 * branch. The entry points differ in the run between: create_branch uses run_git,
 * create_branch_with_progress the hook-following runner when a checkout is wanted. No state
 * outlives a call.
 */
#include "branch_create.h"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "git/branch_state.h"
#include "git/cli/operation_guard.h"
#include "git/cli/ref_names.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "support/white_space.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

// A branch ready to be made: its name decided and checked, its base resolved.
struct PlannedBranch {
  std::string name;
  std::optional<std::string> base;        // as the request gave it, trimmed; absent: the current head
  std::optional<std::string> remote_ref;  // the base as a short remote-tracking name, when it is one
  bool checkout = false;
  bool track = false;
};

std::expected<PlannedBranch, GitError> plan_branch(const fs::path& repository, const CreateBranchRequest& request) {
  PlannedBranch plan{.name = std::string(support::trim_white_space(request.branch_name)),
                     .checkout = request.checkout_after_creation.value_or(false),
                     .track = request.track_remote.value_or(false)};
  if (request.base_ref) {
    const std::string_view base = support::trim_white_space(*request.base_ref);
    // A base of nothing but white space counts as no base, so git starts from the current head
    // instead of failing on an empty name.
    if (!base.empty()) {
      plan.base = std::string(base);
      plan.remote_ref = resolve_remote_tracking_ref(repository, base);
    }
  }
  // The derived name replaces the requested one before the check for emptiness, so a request that
  // matches the tracking branch may leave its own name empty.
  if (request.match_tracking_branch.value_or(false)) {
    if (!plan.remote_ref) {
      return std::unexpected(invalid_input("Match tracking branch name requires a remote branch base reference"));
    }
    auto derived = derive_local_branch_from_remote_ref(*plan.remote_ref);
    if (!derived) return std::unexpected(invalid_input("Cannot derive a local branch name from this remote reference"));
    plan.name = std::move(*derived);
  }
  if (plan.name.empty()) return std::unexpected(invalid_input("Branch name cannot be empty"));
  // Checked last, so that a derived name passes the same test as a typed one.
  if (auto valid = ensure_valid_branch_name(repository, plan.name); !valid) return std::unexpected(valid.error());
  return plan;
}

// `checkout -b <name> [<base>] --`, or `branch <name> [<base>]`: the trailing "--" and the marker
// before the names keep a base that looks like a path or an option from being read as one.
std::expected<GitArgumentList, GitError> creation_arguments(const PlannedBranch& plan) {
  if (plan.checkout) {
    GitArguments args{"checkout", "-b"};
    // The name is the value of -b. A marker put before it would itself be taken as the new
    // branch's name, hence add_name here and add_revision in the other form.
    args.add_name("Branch name", plan.name);
    if (plan.base) args.add_name("Base reference", *plan.base);
    // The empty path list is there for the closing "--" alone. With name "topic" and base
    // "origin/main" the command is `checkout -b topic origin/main --`.
    return args.add_paths({}).build();
  }
  GitArguments args{"branch"};
  args.add_revision("Branch name", plan.name);
  if (plan.base) args.add_revision("Base reference", *plan.base);
  return args.build();
}

// Sets the upstream when tracking was asked for and finishes the message.
std::expected<std::string, GitError> finish_branch(const fs::path& repository, const PlannedBranch& plan) {
  // The message grows with what was really done. Tracking and checkout together give "Created
  // branch 'topic' and set to track 'origin/topic' and checked out".
  std::string message = fmt::format("Created branch '{}'", plan.name);
  if (plan.track) {
    if (!plan.remote_ref) {
      return std::unexpected(invalid_input("Tracking requires a valid remote branch base reference"));
    }
    // The upstream is the value of --set-upstream-to and has to follow it directly; the branch to
    // change comes after it.
    auto args = GitArguments{"branch", "--set-upstream-to"}
                    .add_name("Upstream branch", *plan.remote_ref)
                    .add_revision("Branch name", plan.name)
                    .build();
    if (!args) return std::unexpected(std::move(args.error()));
    if (auto set = run_git({.kind = GitRunKind::requested, .arguments = *args, .working_directory = repository});
        !set) {
      return std::unexpected(std::move(set.error()));
    }
    message += fmt::format(" and set to track '{}'", *plan.remote_ref);
  }
  if (plan.checkout) message += " and checked out";
  return message;
}

// The repository of the request with no sequencer operation under way, and the branch planned.
std::expected<std::pair<fs::path, PlannedBranch>, GitError> prepare(const CreateBranchRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  if (auto free = ensure_no_active_branch_operation(*repository, "create a branch"); !free) {
    return std::unexpected(std::move(free.error()));
  }
  auto plan = plan_branch(*repository, request);
  if (!plan) return std::unexpected(std::move(plan.error()));
  return std::pair{std::move(*repository), std::move(*plan)};
}

}  // namespace

std::expected<OperationResult, GitError> create_branch(const CreateBranchRequest& request) {
  auto prepared = prepare(request);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  // These names refer into `prepared`, which therefore has to stay alive and unmoved until the
  // reply is built.
  const auto& [repository, plan] = *prepared;
  auto args = creation_arguments(plan);
  if (!args) return std::unexpected(std::move(args.error()));
  if (auto created = run_git({.kind = GitRunKind::requested, .arguments = *args, .working_directory = repository});
      !created) {
    return std::unexpected(std::move(created.error()));
  }
  auto message = finish_branch(repository, plan);
  if (!message) return std::unexpected(std::move(message.error()));
  return operation_result(std::move(*message), "", repository);
}

std::expected<GitHookAttemptResult<OperationResult>, GitError> create_branch_with_progress(
    const CreateBranchRequest& request, const HookProgressCallback& progress) {
  // On this path `progress` is not called, and the attempt is reported as completed without a
  // warning.
  if (!request.checkout_after_creation.value_or(false)) {
    auto created = create_branch(request);
    if (!created) return std::unexpected(std::move(created.error()));
    return GitHookAttemptResult<OperationResult>{
        GitHookAttemptCompleted<OperationResult>{.result = std::move(*created)}};
  }
  // The guard holds here too: this is the path the window takes.
  auto prepared = prepare(request);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  const auto& [repository, plan] = *prepared;
  // plan.checkout is true from here on, so this is the `checkout -b` form.
  auto args = creation_arguments(plan);
  if (!args) return std::unexpected(std::move(args.error()));
  // An error here means that the run gave no output to judge. A git that ran and exited with a
  // failure arrives as a value and is judged below.
  auto output = run_git_with_hook_progress(repository, *args, progress);
  if (!output) return std::unexpected(std::move(output.error()));
  std::optional<GitHookFailure> warning = hook_failure(*output, "post-checkout", false);
  // git's checkout hands on the exit status of the post-checkout hook, so a failed exit alone does
  // not prove that the branch is missing. Failure with a warning goes on; failure without one is
  // the command's own and ends here.
  if (!output->succeeded() && !warning) return std::unexpected(hook_command_failed(*args, *output));
  // Reached with a hook warning too: the branch exists by then, and its upstream is still set.
  auto message = finish_branch(repository, plan);
  if (!message) return std::unexpected(std::move(message.error()));
  return completed_hook_attempt(repository, std::move(*message), *output, std::move(warning));
}

}  // namespace pelmor::git
