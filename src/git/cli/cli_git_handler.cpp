#include "cli_git_handler.h"

#include "input_checks.h"
#include "pending_operations.h"
#include "untracked_paths.h"

namespace pelmor::git {

#define PELMOR_GIT_OPERATION_FORWARD(route, name, Argument, Reply) \
  std::expected<Reply, GitError> CliGitHandler::name(Argument request) const { return git::name(request); }
PELMOR_GIT_OPERATIONS(PELMOR_GIT_OPERATION_FORWARD)
#undef PELMOR_GIT_OPERATION_FORWARD

}  // namespace pelmor::git
