/*
 * Resolves a conflicted file by taking one side whole. The two entry points differ only in the
 * option and the word they pass to accept_side, which checks the request, writes that side to the
 * work tree and then stages it.
 */
#include "conflict_sides.h"

#include <string>
#include <string_view>

#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "git/work_tree_paths.h"

namespace pelmor::git {

namespace {

std::expected<OperationResult, GitError> accept_side(const FileRequest& request, std::string_view side_option,
                                                     std::string_view side_name) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto requested = requested_file_path(request.file_path);
  if (!requested) return std::unexpected(std::move(requested.error()));
  const std::string& path = *requested;
  // checkout --ours or --theirs replaces the file in the work tree but leaves its index entry
  // unmerged. In a rebase, ours is the branch being rebased onto.
  const GitArgumentList checkout = literal_path_run({"checkout", side_option}, path);
  if (auto taken = run_git({.kind = GitRunKind::requested, .arguments = checkout, .working_directory = *repository});
      !taken) {
    return std::unexpected(std::move(taken.error()));
  }
  // Staging is what marks the conflict as resolved. If it fails, the error is returned with the
  // chosen side already written to the file.
  const GitArgumentList add = literal_path_run({"add"}, path);
  if (auto staged = run_git({.kind = GitRunKind::requested, .arguments = add, .working_directory = *repository});
      !staged) {
    return std::unexpected(std::move(staged.error()));
  }
  return operation_result("Accepted " + std::string(side_name) + " for " + path, "", *repository);
}

}  // namespace

std::expected<OperationResult, GitError> conflict_accept_ours(const FileRequest& request) {
  return accept_side(request, "--ours", "ours");
}

std::expected<OperationResult, GitError> conflict_accept_theirs(const FileRequest& request) {
  return accept_side(request, "--theirs", "theirs");
}

}  // namespace pelmor::git
