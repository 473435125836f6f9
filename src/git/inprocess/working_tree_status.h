#pragma once
// The working-tree status read by the repository library, with line counts from git. Whenever the
// library fails, the command-line status answers instead.

#include <cstddef>
#include <expected>

#include "git/git_error.h"
#include "git/git_operation_handler.h"
#include "git/records/status_replies.h"
#include "git/records/working_copy_requests.h"
#include "library_error.h"
#include "library_handles.h"

namespace pelmor::git::inprocess {

// The status of the repository that holds the request's path; the command line's status (or its
// error) when the repository cannot be opened or read.
std::expected<RepoStatus, GitError> get_repo_status(const RepoRequest& request,
                                                    const GitOperationHandler& command_line);

// The status read in process. Paths are sorted bytewise; an untracked folder is reported once,
// at the highest folder that holds nothing tracked.
std::expected<RepoStatus, LibraryError> collect_repo_status_with_gix(git_repository& repository);

// The same with the work tree's folders shared out over `threads` threads (the status above picks
// the number by the size of the index); the status does not depend on it.
std::expected<RepoStatus, LibraryError> collect_repo_status_with_gix(git_repository& repository, std::size_t threads);

}  // namespace pelmor::git::inprocess
