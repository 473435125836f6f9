#pragma once
// Showing a file in a program outside this one: the diff tool the user configured for Git (started
// detached through `git difftool`), the merge tool (through `git mergetool`, waited for), or the
// desktop's default application (through `xdg-open`).

#include <expected>
#include <optional>
#include <string>

#include "git/git_error.h"
#include "git/records/operation_results.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// The value of "diff.tool" in the user's own configuration (tool_settings.h); absent when unset or
// blank.
std::expected<std::optional<std::string>, GitError> get_configured_diff_tool(const RepoRequest& request);

// A file as one commit changed it: in the diff tool against the commit's first parent, or, when
// the commit added the file, with the desktop's default application (the work-tree file when it is
// there, else a copy of the commit's version).
std::expected<OperationResult, GitError> open_external_diff(const ExternalDiffRequest& request);

// A file's staged change in the diff tool; its unstaged change as the index version (a copy)
// against the work-tree file, or, for a file the index does not have, the work-tree file with the
// desktop's default application.
std::expected<OperationResult, GitError> open_working_tree_diff(const DiffRequest& request);

// Runs "merge.tool" (else "diff.tool") on a conflicted file and returns when the tool has ended.
std::expected<OperationResult, GitError> open_merge_tool(const FileRequest& request);

}  // namespace pelmor::git
