/*
 * Serves the branch commands along three routes. The list goes through a helper that calls a
 * member function of the repository service; creating, switching and deleting on a remote run a
 * free git function inside with_hook_progress, which supplies the progress callback; renaming,
 * local deletion and upstream changes call the service in AppState directly.
 */
#include "commands/branch_commands.h"

#include "commands/repository_command_support.h"
#include "git/cli/branch_create.h"
#include "git/cli/branch_switch.h"
#include "git/cli/remote_ref_push.h"

namespace pelmor::commands {

std::expected<std::vector<git::BranchInfo>, std::string> get_branches(git::RepoRequest request, AppContext app) {
  // The member function is a template argument, so the helper has only app and the request at run
  // time and must reach the service through app.
  return through_git_service<&git::GitService::get_branches>(app, request);
}

std::expected<BranchHookAttempt, std::string> create_branch(git::CreateBranchRequest request, Channel on_progress,
                                                            AppContext app) {
  // The lambda refers to request in this function's frame, so with_hook_progress has to run it
  // before returning and must not keep it. The channel is moved in and is not to be used here
  // afterwards.
  return with_hook_progress(app, std::move(on_progress), [&](const git::HookProgressCallback& progress) {
    return git::create_branch_with_progress(request, progress);
  });
}

std::expected<BranchHookAttempt, std::string> switch_branch(git::BranchRequest request, Channel on_progress,
                                                            AppContext app) {
  return with_hook_progress(app, std::move(on_progress), [&](const git::HookProgressCallback& progress) {
    return git::switch_branch_with_progress(request, progress);
  });
}

std::expected<BranchHookAttempt, std::string> delete_remote_branch(git::DeleteRemoteBranchRequest request,
                                                                   bool skip_hooks, Channel on_progress,
                                                                   AppContext app) {
  // skip_hooks is an argument of its own beside the request and is passed on unchanged; the
  // progress callback goes along in either case.
  return with_hook_progress(app, std::move(on_progress), [&](const git::HookProgressCallback& progress) {
    return git::delete_remote_branch_with_progress(request, skip_hooks, progress);
  });
}

std::expected<git::OperationResult, std::string> rename_branch(git::RenameBranchRequest request,
                                                               Managed<AppState> state) {
  // No channel is taken, so the page hears nothing until the final result or the error text.
  return with_error_text(state.value.git->rename_branch(request));
}

std::expected<git::OperationResult, std::string> delete_branch(git::DeleteBranchRequest request,
                                                               Managed<AppState> state) {
  return with_error_text(state.value.git->delete_branch(request));
}

std::expected<git::OperationResult, std::string> set_branch_upstream(git::SetBranchUpstreamRequest request,
                                                                     Managed<AppState> state) {
  return with_error_text(state.value.git->set_branch_upstream(request));
}

void register_branch_commands(CommandRegistry& registry) {
  // The registered name is a string separate from the function, so renaming the C++ function alone
  // does not change it.
  registry.add(bind_command("get_branches", get_branches));
  registry.add(bind_command("create_branch", create_branch));
  registry.add(bind_command("switch_branch", switch_branch));
  registry.add(bind_command("delete_remote_branch", delete_remote_branch));
  registry.add(bind_command("rename_branch", rename_branch));
  registry.add(bind_command("delete_branch", delete_branch));
  registry.add(bind_command("set_branch_upstream", set_branch_upstream));
}

}  // namespace pelmor::commands
