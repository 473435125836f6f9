#pragma once
// A clone without a branch, made by the repository library.

#include <expected>

#include "git/git_error.h"
#include "git/git_operation_handler.h"
#include "git/records/clone_requests.h"
#include "git/records/operation_results.h"

namespace pelmor::git::inprocess {

// With a branch named, the command line clones. Otherwise the library fetches and checks out the
// remote's default branch into the folder resolve_clone_destination chooses, without progress or
// cancellation; a folder the clone created is removed again when it fails.
std::expected<OperationResult, GitError> clone_repo(const CloneRequest& request,
                                                    const GitOperationHandler& command_line);

}  // namespace pelmor::git::inprocess
