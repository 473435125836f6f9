#include "gix_git_handler.h"

#include "git/cli/cli_git_handler.h"

namespace pelmor::git {

namespace {

const CliGitHandler command_line;

}  // namespace

#define PELMOR_GIT_OPERATION_DELEGATE(route, name, Argument, Reply) \
  std::expected<Reply, GitError> GixGitHandler::name(Argument request) const { return command_line.name(request); }
PELMOR_GIT_OPERATIONS(PELMOR_GIT_OPERATION_DELEGATE)
#undef PELMOR_GIT_OPERATION_DELEGATE

}  // namespace pelmor::git
