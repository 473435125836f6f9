#pragma once
// Discarding the working-tree changes of one path.

#include <expected>

#include "git/git_error.h"
#include "git/records/operation_results.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// An untracked file or folder that is the requested path itself is deleted (a symbolic link as
// the link, never what it points at); anything else is restored from the index, so tracked edits
// are never deleted with untracked files beside them. Refuses paths that name the whole work tree,
// reach out of it or into ".git", and submodule paths.
std::expected<OperationResult, GitError> discard_file(const FileRequest& request);

}  // namespace pelmor::git
