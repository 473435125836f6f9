#pragma once
// The external diff tool the user's configuration names.

#include <expected>
#include <optional>
#include <string>

#include "git/git_error.h"
#include "git/git_operation_handler.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git::inprocess {

// diff.tool as the user's own configuration (system, XDG or global) sets it, blanks kept; none when
// unset or empty. The repository's own configuration does not count. A path outside any repository
// is answered by the command line.
std::expected<std::optional<std::string>, GitError> get_configured_diff_tool(const RepoRequest& request,
                                                                             const GitOperationHandler& command_line);

}  // namespace pelmor::git::inprocess
