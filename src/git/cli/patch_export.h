#pragma once
// Writing changes into one patch file that `git apply --binary` takes again: the working copy's
// staged or unstaged changes (untracked files as new files), both, chosen files, or the changes
// that chosen commits made. Full object ids and binary patches, no commit headers.

#include <expected>

#include "git/git_error.h"
#include "git/records/operation_results.h"
#include "git/records/patch_requests.h"

namespace pelmor::git {

// The scope's changes at `patchPath` (relative to the repository unless absolute), replaced in one
// step: "PELMOR_PATCH_EXPORT_WRITTEN". Nothing to write is PELMOR_ERROR_PATCH_EXPORT_NO_CHANGES
// and leaves the path as it was.
std::expected<OperationResult, GitError> export_patch_file(const ExportPatchRequest& request);

// Each commit's changes against its first parent (a root commit's against the empty tree), the
// last commit of the list first. Every commit is resolved before anything is written; a hash that
// names no commit is PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_INVALID::<hash>, the one nearest the
// end of the list when there are several.
std::expected<OperationResult, GitError> export_commit_patch_file(const ExportCommitPatchRequest& request);

}  // namespace pelmor::git
