#pragma once
// Opening a repository for the window: the folder it is known by from then on.

#include <expected>
#include <string_view>

#include "git/git_error.h"
#include "git/git_operation_handler.h"
#include "git/records/operation_results.h"

namespace pelmor::git::inprocess {

// The repository that holds `repo_path`: its work tree's top folder, or the Git directory of a
// bare repository. Refused when its HEAD is broken. A repository whose format the library cannot
// read (an extension it does not know) is opened by `command_line`, as git opens it.
std::expected<OperationResult, GitError> validate_repo_path(std::string_view repo_path,
                                                            const GitOperationHandler& command_line);

}  // namespace pelmor::git::inprocess
