#pragma once
// The external diff tool the repository's configuration names.

#include <expected>
#include <optional>
#include <string>

#include "git/git_error.h"
#include "git/git_operation_handler.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git::inprocess {

// diff.tool as configured (blanks kept); none when unset or empty. A path outside any repository
// is answered by the command line.
std::expected<std::optional<std::string>, GitError> get_configured_diff_tool(const RepoRequest& request,
                                                                             const GitOperationHandler& command_line);

}  // namespace pelmor::git::inprocess
