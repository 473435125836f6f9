#pragma once
// The repository service the commands share: it holds the two backends and sends each operation to
// one of them, and it holds the user's settings store, whose backendMode picks the backend and
// whose git program every git run uses. Any thread may call any method at any time.
//
// Reads follow the backendMode setting; every change to a repository, and the reads the in-process
// backend has no answer of its own for, go to the command line. No lock is held while a backend
// runs.

#include <expected>
#include <memory>

#include "git/git_operation_handler.h"
#include "settings/settings_store.h"

namespace pelmor::git {

class GitService {
 public:
  // The in-process backend reads, and hands what it does not do itself to the command-line
  // backend, which runs git.
  GitService();
  // Backends of the caller's choice, for tests.
  GitService(std::shared_ptr<const GitOperationHandler> in_process, std::shared_ptr<const GitOperationHandler> cli);
  ~GitService();
  GitService(const GitService&) = delete;
  GitService& operator=(const GitService&) = delete;

  // The settings, whose git program is the one every git run uses.
  settings::SettingsStore& settings() { return settings_; }
  const settings::SettingsStore& settings() const { return settings_; }

  // The backend that reads: the in-process one unless backendMode is GitCliOnly.
  std::shared_ptr<const GitOperationHandler> active_read_handler() const;
  // The command-line backend, for the operations every caller runs through git.
  const std::shared_ptr<const GitOperationHandler>& cli() const { return cli_; }

// One method for each operation the list routes through the service.
#define PELMOR_GIT_SERVICE_METHOD_service_active(name, Argument, Reply) \
  std::expected<Reply, GitError> name(Argument request) const;
#define PELMOR_GIT_SERVICE_METHOD_service_cli(name, Argument, Reply) \
  std::expected<Reply, GitError> name(Argument request) const;
#define PELMOR_GIT_SERVICE_METHOD_service_custom(name, Argument, Reply) \
  std::expected<Reply, GitError> name(Argument request) const;
#define PELMOR_GIT_SERVICE_METHOD_command_active(name, Argument, Reply)
#define PELMOR_GIT_SERVICE_METHOD_command_cli(name, Argument, Reply)
#define PELMOR_GIT_SERVICE_METHOD_progress(name, Argument, Reply)
#define PELMOR_GIT_SERVICE_METHOD_not_called(name, Argument, Reply)
#define PELMOR_GIT_OPERATION(route, inprocess, name, Argument, Reply) \
  PELMOR_GIT_SERVICE_METHOD_##route(name, Argument, Reply)
#include "git/git_operations.def"
#undef PELMOR_GIT_SERVICE_METHOD_service_active
#undef PELMOR_GIT_SERVICE_METHOD_service_cli
#undef PELMOR_GIT_SERVICE_METHOD_service_custom
#undef PELMOR_GIT_SERVICE_METHOD_command_active
#undef PELMOR_GIT_SERVICE_METHOD_command_cli
#undef PELMOR_GIT_SERVICE_METHOD_progress
#undef PELMOR_GIT_SERVICE_METHOD_not_called

 private:
  // The command-line backend comes first: the default in-process backend is made with it.
  std::shared_ptr<const GitOperationHandler> cli_;
  std::shared_ptr<const GitOperationHandler> in_process_;
  settings::SettingsStore settings_;
};

// The settings store of `service`, keeping the service alive, for holders that outlive a call.
std::shared_ptr<settings::SettingsStore> shared_settings(std::shared_ptr<GitService> service);

}  // namespace pelmor::git
