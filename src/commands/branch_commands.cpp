#include "commands/branch_commands.h"

#include "commands/repository_command_support.h"
#include "git/cli/branch_create.h"
#include "git/cli/branch_switch.h"
#include "git/cli/remote_ref_push.h"

namespace pelmor::commands {

std::expected<std::vector<git::BranchInfo>, std::string> get_branches(git::RepoRequest request, AppContext app) {
  return through_git_service<&git::GitService::get_branches>(app, request);
}

std::expected<std::vector<git::RemoteInfo>, std::string> get_remotes(git::RepoRequest request, AppContext app) {
  return through_git_service<&git::GitService::get_remotes>(app, request);
}

std::expected<std::vector<git::TagInfo>, std::string> get_tags(git::RepoRequest request, AppContext app) {
  return through_git_service<&git::GitService::get_tags>(app, request);
}

std::expected<BranchHookAttempt, std::string> create_branch(git::CreateBranchRequest request, Channel on_progress,
                                                            AppContext app) {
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

std::expected<BranchHookAttempt, std::string> push_tag(git::PushTagRequest request, bool skip_hooks,
                                                       Channel on_progress, AppContext app) {
  return with_hook_progress(app, std::move(on_progress), [&](const git::HookProgressCallback& progress) {
    return git::push_tag_with_progress(request, skip_hooks, progress);
  });
}

std::expected<BranchHookAttempt, std::string> delete_remote_tag(git::DeleteRemoteTagRequest request, bool skip_hooks,
                                                                Channel on_progress, AppContext app) {
  return with_hook_progress(app, std::move(on_progress), [&](const git::HookProgressCallback& progress) {
    return git::delete_remote_tag_with_progress(request, skip_hooks, progress);
  });
}

std::expected<BranchHookAttempt, std::string> delete_remote_branch(git::DeleteRemoteBranchRequest request,
                                                                   bool skip_hooks, Channel on_progress,
                                                                   AppContext app) {
  return with_hook_progress(app, std::move(on_progress), [&](const git::HookProgressCallback& progress) {
    return git::delete_remote_branch_with_progress(request, skip_hooks, progress);
  });
}

std::expected<git::OperationResult, std::string> rename_branch(git::RenameBranchRequest request,
                                                               Managed<AppState> state) {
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

std::expected<git::OperationResult, std::string> add_remote(git::AddRemoteRequest request, Managed<AppState> state) {
  return with_error_text(state.value.git->add_remote(request));
}

std::expected<git::OperationResult, std::string> remove_remote(git::RemoveRemoteRequest request,
                                                               Managed<AppState> state) {
  return with_error_text(state.value.git->remove_remote(request));
}

std::expected<git::OperationResult, std::string> rename_remote(git::RenameRemoteRequest request,
                                                               Managed<AppState> state) {
  return with_error_text(state.value.git->rename_remote(request));
}

std::expected<git::OperationResult, std::string> set_remote_url(git::SetRemoteUrlRequest request,
                                                                Managed<AppState> state) {
  return with_error_text(state.value.git->set_remote_url(request));
}

std::expected<git::OperationResult, std::string> prune_remote(git::PruneRemoteRequest request,
                                                              Managed<AppState> state) {
  return with_error_text(state.value.git->prune_remote(request));
}

std::expected<git::OperationResult, std::string> create_tag(git::CreateTagRequest request, Managed<AppState> state) {
  return with_error_text(state.value.git->create_tag(request));
}

std::expected<git::OperationResult, std::string> delete_tag(git::DeleteTagRequest request, Managed<AppState> state) {
  return with_error_text(state.value.git->delete_tag(request));
}

void register_branch_commands(CommandRegistry& registry) {
  registry.add(bind_command("get_branches", get_branches));
  registry.add(bind_command("get_remotes", get_remotes));
  registry.add(bind_command("get_tags", get_tags));
  registry.add(bind_command("create_branch", create_branch));
  registry.add(bind_command("switch_branch", switch_branch));
  registry.add(bind_command("push_tag", push_tag));
  registry.add(bind_command("delete_remote_tag", delete_remote_tag));
  registry.add(bind_command("delete_remote_branch", delete_remote_branch));
  registry.add(bind_command("rename_branch", rename_branch));
  registry.add(bind_command("delete_branch", delete_branch));
  registry.add(bind_command("set_branch_upstream", set_branch_upstream));
  registry.add(bind_command("add_remote", add_remote));
  registry.add(bind_command("remove_remote", remove_remote));
  registry.add(bind_command("rename_remote", rename_remote));
  registry.add(bind_command("set_remote_url", set_remote_url));
  registry.add(bind_command("prune_remote", prune_remote));
  registry.add(bind_command("create_tag", create_tag));
  registry.add(bind_command("delete_tag", delete_tag));
}

}  // namespace pelmor::commands
