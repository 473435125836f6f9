#pragma once
// The in-process backend: reads repositories through the repository library (libgit2) and hands
// every other operation to the command-line backend it is given. "Gix" is this backend's name in
// replies (see in_process_backend_label), not a library. How it answers each operation is the
// in-process column of git/git_operations.def.

#include <memory>

#include "git/git_operation_handler.h"

namespace pelmor::git {

class GixGitHandler final : public GitOperationHandler {
 public:
  // `command_line` (never null) answers what this backend does not answer itself.
  explicit GixGitHandler(std::shared_ptr<const GitOperationHandler> command_line);

#define PELMOR_GIT_OPERATION(route, inprocess, name, Argument, Reply) \
  std::expected<Reply, GitError> name(Argument request) const override;
#include "git/git_operations.def"

 private:
  std::shared_ptr<const GitOperationHandler> command_line_;
};

}  // namespace pelmor::git
