/*
 * Checks a change to a local branch and then makes it with a single `git branch` command. The
 * three operations have one shape: normalise the folder, trim the names, refuse during an
 * unfinished operation, then hand arguments and message to run_branch_command, which runs git and
 * builds the reply. Renaming and setting an upstream first ask git about the branches involved, to
 * give a plainer refusal than git's. Those questions are runs of their own, so the final command
 * can still fail on a change made in between, and its error is passed on.
 */
#include "branch_edit.h"

#include <fmt/format.h>

#include <string>
#include <variant>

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

// show-ref answers a missing branch with exit status 1 and nothing said; any other failure (git not
// there, a repository git refuses) is the answer's cause and is handed on.
std::expected<bool, GitError> local_branch_exists(const fs::path& repository, std::string_view name) {
  // --verify with the full reference name asks for exactly this branch: "topic" is not answered by
  // a tag or by "origin/topic". --quiet keeps git silent about a missing one, which the test of
  // stderr_text below relies on.
  auto ran = run_git({.kind = GitRunKind::read,
                      .arguments = {"show-ref", "--verify", "--quiet", "refs/heads/" + std::string(name)},
                      .working_directory = repository});
  if (ran) return true;
  const auto* failed = std::get_if<GitError::CommandFailed>(&ran.error().value);
  // Status and silence are both needed. Outside a repository, for instance, git exits with 128 and
  // a message, and that must not be read as "no such branch".
  if (failed && failed->status == 1 && failed->stderr_text.empty()) return false;
  return std::unexpected(std::move(ran.error()));
}

// `args` comes in as the builder's result, failure included, so that callers can pass it straight
// on; a refused name is returned here before git runs. `message` is used only on success.
std::expected<OperationResult, GitError> run_branch_command(const fs::path& repository,
                                                            std::expected<GitArgumentList, GitError> args,
                                                            std::string message) {
  if (!args) return std::unexpected(std::move(args.error()));
  if (auto ran = run_git({.kind = GitRunKind::requested, .arguments = *args, .working_directory = repository}); !ran) {
    return std::unexpected(std::move(ran.error()));
  }
  return operation_result(std::move(message), "", repository);
}

}  // namespace

std::expected<OperationResult, GitError> delete_branch(const DeleteBranchRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  const std::string name(support::trim_white_space(request.branch_name));
  if (name.empty()) return std::unexpected(invalid_input("Branch name cannot be empty"));
  if (auto free = ensure_no_active_branch_operation(*repository, "delete a branch"); !free) {
    return std::unexpected(std::move(free.error()));
  }
  // Whether the branch exists is not asked beforehand; a missing one comes back as git's own
  // failure.
  return run_branch_command(
      *repository,
      GitArguments{"branch", request.force.value_or(false) ? "-D" : "-d"}.add_revision("Branch name", name).build(),
      fmt::format("Deleted branch '{}'", name));
}

std::expected<OperationResult, GitError> rename_branch(const RenameBranchRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  if (auto free = ensure_no_active_branch_operation(*repository, "rename a branch"); !free) {
    return std::unexpected(std::move(free.error()));
  }
  const std::string old_name(support::trim_white_space(request.old_name));
  const std::string new_name(support::trim_white_space(request.new_name));
  if (old_name.empty() || new_name.empty()) return std::unexpected(invalid_input("Branch names cannot be empty"));
  // Compared after trimming, so "topic " to "topic" counts as no change and is refused.
  if (old_name == new_name) {
    return std::unexpected(invalid_input("New branch name must be different from the current name"));
  }
  const auto old_exists = local_branch_exists(*repository, old_name);
  // A question git could not answer ends the rename with that error instead of passing for a
  // missing branch.
  if (!old_exists) return std::unexpected(old_exists.error());
  if (!*old_exists) return std::unexpected(invalid_input(fmt::format("Local branch '{}' does not exist", old_name)));
  const auto new_exists = local_branch_exists(*repository, new_name);
  if (!new_exists) return std::unexpected(new_exists.error());
  if (*new_exists) {
    return std::unexpected(invalid_input(fmt::format("A branch named '{}' already exists", new_name)));
  }
  // show-ref tells whether a name is taken, not whether it is well formed, so the format is
  // checked separately.
  if (auto valid = ensure_valid_branch_name(*repository, new_name); !valid) return std::unexpected(valid.error());
  // -m, unlike -M, makes git refuse to overwrite a branch, which covers a new name that is taken
  // after the check above. The marker added with the old name stands before both names.
  return run_branch_command(
      *repository,
      GitArguments{"branch", "-m"}.add_revision("Branch name", old_name).add_name("New branch name", new_name).build(),
      fmt::format("Renamed branch '{}' to '{}'", old_name, new_name));
}

std::expected<OperationResult, GitError> set_branch_upstream(const SetBranchUpstreamRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  const std::string branch(support::trim_white_space(request.branch_name));
  const std::string remote(support::trim_white_space(request.remote));
  const std::string remote_branch(support::trim_white_space(request.remote_branch));
  if (branch.empty()) return std::unexpected(invalid_input("Branch name cannot be empty"));
  if (remote.empty()) return std::unexpected(invalid_input("Remote name cannot be empty"));
  if (remote_branch.empty()) return std::unexpected(invalid_input("Remote branch name cannot be empty"));
  if (auto free = ensure_no_active_branch_operation(*repository, "change upstream tracking"); !free) {
    return std::unexpected(std::move(free.error()));
  }
  // Slashes in the branch part stay as they are: "origin" and "feature/x" give "origin/feature/x",
  // the short name that both the check and git receive.
  const std::string upstream = remote + "/" + remote_branch;
  if (!remote_tracking_ref_exists(*repository, upstream)) {
    return std::unexpected(
        invalid_input(fmt::format("Remote branch '{}' was not found. Fetch or choose a different branch.", upstream)));
  }
  // The upstream is the option's value and must come right after it. git records it in the
  // configuration as the branch's remote and merge settings.
  return run_branch_command(*repository,
                            GitArguments{"branch", "--set-upstream-to"}
                                .add_name("Remote name", upstream)
                                .add_revision("Branch name", branch)
                                .build(),
                            fmt::format("Set upstream for '{}' to '{}'", branch, upstream));
}

}  // namespace pelmor::git
