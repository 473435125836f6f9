#pragma once
// Staging and unstaging whole files: a chosen list, one file, or everything.

#include <expected>

#include "git/git_error.h"
#include "git/records/operation_results.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// Paths are trimmed; blank ones are dropped. Every path is matched literally.
std::expected<OperationResult, GitError> stage_files(const StageFilesRequest& request);

// Stages every change of the work tree, untracked files and deletions included.
std::expected<OperationResult, GitError> stage_all(const RepoRequest& request);

// Resets the index entry of each path to HEAD's, or removes it while the branch has no commit yet.
// Paths are taken exactly as given (blank ones dropped) and matched literally.
std::expected<OperationResult, GitError> unstage_files(const StageFilesRequest& request);

// unstage_files of one path, trimmed.
std::expected<OperationResult, GitError> unstage_file(const FileRequest& request);

// Unstages the whole index; the work tree stays as it is.
std::expected<OperationResult, GitError> unstage_all(const RepoRequest& request);

}  // namespace pelmor::git
