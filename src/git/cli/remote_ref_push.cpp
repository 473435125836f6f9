/*
 * Pushes tags and deletes remote tags and branches in two steps: a plan function checks the
 * request and builds git's arguments and the success message, then a run function carries the plan
 * out, either directly or through push_hook_operation with progress. A refused plan comes back as
 * its error before any push starts. A branch deletion keeps its remote and branch names beside the
 * plan, because a failure caused by an already missing branch is reworded into a hint to fetch.
 */
#include "remote_ref_push.h"

#include <fmt/format.h>

#include <string>

#include "git/cli/ref_names.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "support/white_space.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

// A checked push: where it runs, its arguments after "git" and the message of its success.
struct PlannedPush {
  fs::path repository;
  GitArgumentList args;
  // Composed while planning, but reported only once the push has succeeded.
  std::string message;
};

// `push [<options>] --end-of-options <remote> <refspec>` once the remote and the tag are checked.
template <typename Request>
std::expected<PlannedPush, GitError> plan_tag_push(const Request& request,
                                                   std::initializer_list<std::string_view> options,
                                                   std::string_view refspec_prefix, std::string_view message_format) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  const std::string remote = support::trimmed(request.remote);
  const std::string tag = support::trimmed(request.tag_name);
  if (auto valid = ensure_valid_remote_name(*repository, remote); !valid) return std::unexpected(valid.error());
  if (auto valid = ensure_valid_tag_name(*repository, tag); !valid) return std::unexpected(valid.error());
  // The options must come first, since what follows --end-of-options is no longer read as one.
  // With {"push", "--delete"}, remote "origin" and tag "v1" the result is `push --delete
  // --end-of-options origin refs/tags/v1`.
  GitArguments args(options);
  auto built =
      args.add_revision("Remote name", remote).add_name("Tag name", fmt::format("{}{}", refspec_prefix, tag)).build();
  if (!built) return std::unexpected(std::move(built.error()));
  // The message format receives the tag first and the remote second; both callers word their text
  // in that order.
  return PlannedPush{.repository = std::move(*repository),
                     .args = std::move(*built),
                     .message = fmt::format(fmt::runtime(message_format), tag, remote)};
}

// A refspec without a colon names the same reference on both sides, so "refs/tags/v1" pushes the
// local tag v1 to refs/tags/v1 on the remote.
std::expected<PlannedPush, GitError> plan_push_tag(const PushTagRequest& request) {
  return plan_tag_push(request, {"push"}, "refs/tags/", "Pushed tag '{}' to '{}'");
}

// With --delete, git treats the plain reference as if it had an empty source: "refs/tags/v1" acts
// like ":refs/tags/v1".
std::expected<PlannedPush, GitError> plan_delete_remote_tag(const DeleteRemoteTagRequest& request) {
  return plan_tag_push(request, {"push", "--delete"}, "refs/tags/", "Deleted tag '{}' from remote '{}'");
}

// The remote branch of a deletion, kept for the refusal when it is gone already.
struct PlannedBranchDeletion {
  PlannedPush push;
  std::string remote;
  std::string branch;
};

std::expected<PlannedBranchDeletion, GitError> plan_delete_remote_branch(const DeleteRemoteBranchRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  std::string remote = support::trimmed(request.remote);
  std::string branch = support::trimmed(request.branch);
  // An empty name has to stop here, as it would otherwise make the refspec ":refs/heads/", which
  // names no branch.
  if (branch.empty()) return std::unexpected(invalid_input("Branch name cannot be empty"));
  if (auto valid = ensure_valid_remote_name(*repository, remote); !valid) return std::unexpected(valid.error());
  // An empty source deletes the destination.
  auto args =
      GitArguments{"push"}.add_revision("Remote name", remote).add_name("Branch", ":refs/heads/" + branch).build();
  if (!args) return std::unexpected(std::move(args.error()));
  // Built before the return below moves `remote` and `branch` away; afterwards both strings would
  // be unusable for the text.
  std::string message = fmt::format("Deleted remote branch '{}/{}'", remote, branch);
  return PlannedBranchDeletion{
      .push = {.repository = std::move(*repository), .args = std::move(*args), .message = std::move(message)},
      .remote = std::move(remote),
      .branch = std::move(branch)};
}

GitError branch_gone(const PlannedBranchDeletion& plan) {
  return invalid_input(
      fmt::format("Branch '{}' no longer exists on remote '{}'. Try fetching to refresh the branch list.", plan.branch,
                  plan.remote));
}

// Git's own words for a deletion of what the remote does not have: its own refusal of a short name,
// or the warning of a remote git that was asked to delete a full reference it lacks.
bool tells_of_missing_ref(std::string_view text) {
  // The match is on git's English wording. If neither phrase is found, the callers pass git's own
  // outcome on unchanged.
  return text.find("remote ref does not exist") != std::string_view::npos ||
         text.find("deleting a non-existent ref") != std::string_view::npos;
}

// Only a CommandFailed carries the standard error text to search. For another kind of error this
// answers false, so that error keeps its own message.
bool failed_for_missing_ref(const GitError& error) {
  const auto* failed = std::get_if<GitError::CommandFailed>(&error.value);
  return failed != nullptr && tells_of_missing_ref(failed->stderr_text);
}

// Takes the expected itself, so the tag operations can hand over a planning result unopened. The
// plan is only read and its arguments are copied for the run; delete_remote_branch can still use
// its own plan for branch_gone afterwards.
std::expected<OperationResult, GitError> run_push(const std::expected<PlannedPush, GitError>& plan) {
  if (!plan) return std::unexpected(plan.error());
  if (auto pushed =
          run_git({.kind = GitRunKind::requested, .arguments = plan->args, .working_directory = plan->repository});
      !pushed) {
    return std::unexpected(std::move(pushed.error()));
  }
  return operation_result(plan->message, "", plan->repository);
}

std::expected<GitHookAttemptResult<OperationResult>, GitError> run_push_with_progress(
    const std::expected<PlannedPush, GitError>& plan, bool skip_hooks, const HookProgressCallback& progress) {
  if (!plan) return std::unexpected(plan.error());
  return push_hook_operation(plan->repository, plan->args, plan->message, skip_hooks, progress);
}

}  // namespace

std::expected<OperationResult, GitError> push_tag(const PushTagRequest& request) {
  return run_push(plan_push_tag(request));
}

std::expected<OperationResult, GitError> delete_remote_tag(const DeleteRemoteTagRequest& request) {
  return run_push(plan_delete_remote_tag(request));
}

std::expected<OperationResult, GitError> delete_remote_branch(const DeleteRemoteBranchRequest& request) {
  auto plan = plan_delete_remote_branch(request);
  if (!plan) return std::unexpected(std::move(plan.error()));
  auto deleted = run_push(plan->push);
  // Only the missing branch is reworded; other failures go back as run_push gave them.
  if (!deleted && failed_for_missing_ref(deleted.error())) return std::unexpected(branch_gone(*plan));
  return deleted;
}

std::expected<GitHookAttemptResult<OperationResult>, GitError> push_tag_with_progress(
    const PushTagRequest& request, bool skip_hooks, const HookProgressCallback& progress) {
  return run_push_with_progress(plan_push_tag(request), skip_hooks, progress);
}

std::expected<GitHookAttemptResult<OperationResult>, GitError> delete_remote_tag_with_progress(
    const DeleteRemoteTagRequest& request, bool skip_hooks, const HookProgressCallback& progress) {
  return run_push_with_progress(plan_delete_remote_tag(request), skip_hooks, progress);
}

// A missing branch can show up in two ways, and both end in branch_gone: as a failed push whose
// error text says so, or as a completed push whose output holds the remote's warning. A check of
// the error alone would report the second as a successful deletion.
std::expected<GitHookAttemptResult<OperationResult>, GitError> delete_remote_branch_with_progress(
    const DeleteRemoteBranchRequest& request, bool skip_hooks, const HookProgressCallback& progress) {
  auto plan = plan_delete_remote_branch(request);
  if (!plan) return std::unexpected(std::move(plan.error()));
  auto deleted = run_push_with_progress(plan->push, skip_hooks, progress);
  if (!deleted) {
    if (failed_for_missing_ref(deleted.error())) return std::unexpected(branch_gone(*plan));
    return deleted;
  }
  // The remote's warning reaches only the captured output of a push that went through.
  const auto* completed = std::get_if<GitHookAttemptCompleted<OperationResult>>(&deleted->value);
  // get_if gives null when the attempt did not complete, and such a reply is returned untouched.
  // An absent output counts as empty text, which matches neither phrase.
  if (completed != nullptr && tells_of_missing_ref(completed->result.output.value_or(""))) {
    return std::unexpected(branch_gone(*plan));
  }
  return deleted;
}

}  // namespace pelmor::git
