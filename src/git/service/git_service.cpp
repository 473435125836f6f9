/*
 * Builds the service around its two backends and the settings store, then expands the operation
 * list into the forwarding methods that the header declares with the same macros. A service_active
 * operation asks active_read_handler for its backend on each call, while a service_cli one goes
 * straight to cli_. Reply and error return to the caller unchanged.
 */
#include "git_service.h"

#include <utility>

#include "git/cli/cli_git_handler.h"
#include "git/cli/pull_analysis.h"
#include "git/git_program.h"
#include "git/inprocess/gix_git_handler.h"
#include "git/operation_result.h"

namespace pelmor::git {

GitService::GitService()
    : cli_(std::make_shared<const CliGitHandler>()),
      in_process_(std::make_shared<const GixGitHandler>(cli_)),
      settings_(set_configured_git_executable_path) {}

// Both constructors give the store the same git program setter, so choosing other backends does
// not detach it from that setting.
GitService::GitService(std::shared_ptr<const GitOperationHandler> in_process,
                       std::shared_ptr<const GitOperationHandler> cli)
    : cli_(std::move(cli)), in_process_(std::move(in_process)), settings_(set_configured_git_executable_path) {}

GitService::~GitService() = default;

// The result shares ownership of the service but points at its member, so the store cannot outlive
// its owner. `service` must not be null.
std::shared_ptr<settings::SettingsStore> shared_settings(std::shared_ptr<GitService> service) {
  // Taken before the move below, which leaves `service` empty.
  settings::SettingsStore* store = &service->settings();
  return {std::move(service), store};
}

std::shared_ptr<const GitOperationHandler> GitService::active_read_handler() const {
  // Any mode but default_mode selects the command line. The returned copy keeps the handler alive
  // through the call.
  return settings_.backend_mode() == settings::BackendMode::default_mode ? in_process_ : cli_;
}

// The pull analysis follows no backend setting: the service runs the command line's own.
std::expected<PullAnalysis, GitError> GitService::analyze_pull(const RepoRequest& request) const {
  // The qualifier is needed: inside the class the bare name finds this method.
  return git::analyze_pull(request);
}

#define PELMOR_GIT_SERVICE_METHOD_service_active(name, Argument, Reply)     \
  std::expected<Reply, GitError> GitService::name(Argument request) const { \
    return active_read_handler()->name(request);                            \
  }
#define PELMOR_GIT_SERVICE_METHOD_service_cli(name, Argument, Reply) \
  std::expected<Reply, GitError> GitService::name(Argument request) const { return cli_->name(request); }
// Expands to nothing because such a method has a handwritten body, as analyze_pull does.
#define PELMOR_GIT_SERVICE_METHOD_service_custom(name, Argument, Reply)
#define PELMOR_GIT_SERVICE_METHOD_command_active(name, Argument, Reply)
#define PELMOR_GIT_SERVICE_METHOD_command_cli(name, Argument, Reply)
#define PELMOR_GIT_SERVICE_METHOD_progress(name, Argument, Reply)
#define PELMOR_GIT_SERVICE_METHOD_not_called(name, Argument, Reply)
// Pastes the route onto the macro prefix, so a new route in the list needs its own macro here and
// in the header.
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

}  // namespace pelmor::git
