#pragma once
// The in-process backend: reads repositories through the repository library and hands every
// other operation to the command-line backend.

#include "git/git_operation_handler.h"

namespace pelmor::git {

class GixGitHandler final : public GitOperationHandler {
 public:
#define PELMOR_GIT_OPERATION_OVERRIDE(route, name, Argument, Reply) \
  std::expected<Reply, GitError> name(Argument request) const override;
  PELMOR_GIT_OPERATIONS(PELMOR_GIT_OPERATION_OVERRIDE)
#undef PELMOR_GIT_OPERATION_OVERRIDE
};

}  // namespace pelmor::git
