#pragma once
// What the repository commands share: the Git service reached through the application, and a
// backend's failure turned into the text the page shows.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "app_state.h"
#include "commands/progress_forwarding.h"
#include "git/git_error.h"
#include "git/service/git_service.h"
#include "ipc/command_binding.h"

namespace pelmor::commands {

// The one Git service of the application.
inline std::expected<std::shared_ptr<git::GitService>, std::string> git_service(const AppContext& app) {
  auto state = app.state<AppState>();
  if (!state) return std::unexpected(std::move(state.error()));
  return state->get().git;
}

// The reply, or the display text of the backend's failure, unchanged.
template <typename Reply>
std::expected<Reply, std::string> with_error_text(std::expected<Reply, git::GitError> result) {
  if (!result) return std::unexpected(git::display_text(result.error()));
  return std::move(*result);
}

// The body of an asynchronous command that hands its request to one operation of the Git service:
// the service is fetched on the thread the body runs on.
template <auto operation, typename Request>
auto through_git_service(const AppContext& app, const Request& request) {
  using Reply = typename std::invoke_result_t<decltype(operation), const git::GitService&, const Request&>::value_type;
  auto git = git_service(app);
  if (!git) return std::expected<Reply, std::string>(std::unexpected(std::move(git.error())));
  return with_error_text(std::invoke(operation, **git, request));
}

// The body of a command whose operation follows Git's hooks: always through git, the progress
// callback (and with it the channel) released when the operation returns, before the reply, so
// every record reaches the page ahead of it.
template <typename Operation>
auto with_hook_progress(const AppContext& app, Channel on_progress, Operation operation) {
  using Reply = typename std::invoke_result_t<Operation, const git::HookProgressCallback&>::value_type;
  // The application's state must be there, as for every repository command, though the operation
  // runs git itself.
  if (auto git = git_service(app); !git)
    return std::expected<Reply, std::string>(std::unexpected(std::move(git.error())));
  return with_error_text(operation(forward_progress_to(std::move(on_progress))));
}

}  // namespace pelmor::commands
