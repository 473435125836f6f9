#pragma once
// A backend that answers nothing and records which operations reached it, to show where the
// service sends each call.

#include <mutex>
#include <string>
#include <vector>

#include "git/git_operation_handler.h"

namespace pelmor::git {

class RecordingHandler final : public GitOperationHandler {
 public:
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

#define PELMOR_GIT_OPERATION(route, inprocess, name, Argument, Reply) \
  std::expected<Reply, GitError> name(Argument) const override {      \
    record(#name);                                                    \
    return std::unexpected(io_error("recorded"));                     \
  }
#include "git/git_operations.def"

 private:
  void record(std::string name) const {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(name));
  }

  mutable std::mutex mutex_;
  mutable std::vector<std::string> calls_;
};

}  // namespace pelmor::git
