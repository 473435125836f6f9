#pragma once
// The command-line backend: every operation runs git through the runners of this folder. The
// operations are the free functions of the verb files beside this one; the class only makes them
// an implementation of the backend interface.

#include "git/git_operation_handler.h"

namespace pelmor::git {

class CliGitHandler final : public GitOperationHandler {
 public:
#define PELMOR_GIT_OPERATION(route, inprocess, name, Argument, Reply) \
  std::expected<Reply, GitError> name(Argument request) const override;
#include "git/git_operations.def"
};

}  // namespace pelmor::git
