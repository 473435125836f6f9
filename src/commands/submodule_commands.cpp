/*
 * Sends each submodule action to the git service member of the same name and answers its result or
 * error text. An update to the remote branch takes two commands, one that answers a preview and
 * one that applies it; nothing is kept here between them.
 */
#include "commands/submodule_commands.h"

#include "commands/repository_command_support.h"

namespace pelmor::commands {

std::expected<git::OperationResult, std::string> submodule_init(git::SubmoduleActionRequest request, AppContext app) {
  return through_git_service<&git::GitService::submodule_init>(app, request);
}

std::expected<git::OperationResult, std::string> submodule_update(git::SubmoduleActionRequest request, AppContext app) {
  return through_git_service<&git::GitService::submodule_update>(app, request);
}

// Shares its request type with the single-step actions but answers a preview record instead of an
// operation result.
std::expected<git::SubmoduleRemotePreview, std::string> submodule_prepare_update(git::SubmoduleActionRequest request,
                                                                                 AppContext app) {
  return through_git_service<&git::GitService::submodule_prepare_update>(app, request);
}

// Has a request type of its own, so the request of the prepare step cannot simply be sent again.
std::expected<git::OperationResult, std::string> submodule_apply_update(git::SubmoduleApplyRequest request,
                                                                        AppContext app) {
  return through_git_service<&git::GitService::submodule_apply_update>(app, request);
}

std::expected<git::OperationResult, std::string> submodule_sync(git::SubmoduleActionRequest request, AppContext app) {
  return through_git_service<&git::GitService::submodule_sync>(app, request);
}

std::expected<git::OperationResult, std::string> submodule_fetch(git::SubmoduleActionRequest request, AppContext app) {
  return through_git_service<&git::GitService::submodule_fetch>(app, request);
}

std::expected<git::OperationResult, std::string> submodule_pull(git::SubmoduleActionRequest request, AppContext app) {
  return through_git_service<&git::GitService::submodule_pull>(app, request);
}

void register_submodule_commands(CommandRegistry& registry) {
  // Five of these functions have the same signature (init, update, sync, fetch and pull), so a
  // name bound to the wrong one of them would still compile; check that both halves of a line
  // agree.
  registry.add(bind_command("submodule_init", submodule_init));
  registry.add(bind_command("submodule_update", submodule_update));
  registry.add(bind_command("submodule_prepare_update", submodule_prepare_update));
  registry.add(bind_command("submodule_apply_update", submodule_apply_update));
  registry.add(bind_command("submodule_sync", submodule_sync));
  registry.add(bind_command("submodule_fetch", submodule_fetch));
  registry.add(bind_command("submodule_pull", submodule_pull));
}

}  // namespace pelmor::commands
