#pragma once
// Checking whether a patch file applies to the work tree, and applying it: plainly, or as a
// three-way merge that may leave conflicts for the user.

#include <expected>
#include <string>
#include <string_view>

#include "git/git_error.h"
#include "git/records/operation_results.h"
#include "git/records/patch_requests.h"

namespace pelmor::git {

// The patch path trimmed; refused when empty or holding a NUL byte.
std::expected<std::string, GitError> validate_patch_path(std::string_view path);

// The refusal of a three-way import over changes to tracked files.
std::string_view patch_three_way_blocked_message();

// `git apply --check --binary` of the patch: "Patch file can be applied to <repository>".
std::expected<OperationResult, GitError> check_patch_file(const ImportPatchRequest& request);

// Without threeWay, the check and then `git apply --binary`: "Applied patch file to <repository>".
// With threeWay, refused while tracked files have changes, then `git apply --3way --binary`:
// "PELMOR_PATCH_IMPORT_APPLIED", or "PELMOR_PATCH_IMPORT_CONFLICTS" (git's messages as output)
// when it left unmerged paths.
std::expected<OperationResult, GitError> import_patch_file(const ImportPatchRequest& request);

}  // namespace pelmor::git
