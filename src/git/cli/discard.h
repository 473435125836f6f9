#pragma once
// Discarding the working-tree changes of one path.

#include <expected>

#include "git/git_error.h"
#include "git/records/operation_results.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// An untracked file or folder that is the requested path itself is deleted (a symbolic link as
// the link, never what it points at) as `git clean -d` deletes it: ignored files, and the folders
// holding them, stay. An untracked folder with another repository anywhere inside (a ".git" of a
// nested repository or a linked worktree, or a bare repository) is refused and left whole. Anything else is restored
// from the index, so tracked edits are never deleted with untracked files beside them. Refuses
// paths that name the whole work tree, reach out of it or into ".git", and submodule paths.
std::expected<OperationResult, GitError> discard_file(const FileRequest& request);

}  // namespace pelmor::git
