#pragma once
// A repository backend: every operation on a repository that the commands need. The command-line
// backend runs git; the in-process backend reads through the repository library and hands the rest
// to the command line. Backends keep no state, so any thread may call any operation at any time.

#include <expected>

#include "git/git_error.h"
#include "git/operation_records.h"

namespace pelmor::git {

class GitOperationHandler {
 public:
  virtual ~GitOperationHandler() = default;

#define PELMOR_GIT_OPERATION(route, inprocess, name, Argument, Reply) \
  virtual std::expected<Reply, GitError> name(Argument request) const = 0;
#include "git/git_operations.def"
};

}  // namespace pelmor::git
