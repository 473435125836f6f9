/*
 * Answers the page's tag commands by handing each request to the git layer and turning its outcome
 * into the value-or-text reply that the command binding carries. The list goes through the git
 * service, the two commands that contact a remote go through with_hook_progress, and local
 * creation and deletion call the git object held in the application state directly.
 * register_tag_commands ties each function to the name the page calls it by.
 */
#include "commands/tag_commands.h"

#include "commands/repository_command_support.h"
#include "git/cli/remote_ref_push.h"

namespace pelmor::commands {

std::expected<std::vector<git::TagInfo>, std::string> get_tags(git::RepoRequest request, AppContext app) {
  return through_git_service<&git::GitService::get_tags>(app, request);
}

std::expected<TagHookAttempt, std::string> push_tag(git::PushTagRequest request, bool skip_hooks, Channel on_progress,
                                                    AppContext app) {
  // The lambda borrows request and skip_hooks by reference, so it must not run after this function
  // has returned.
  return with_hook_progress(app, std::move(on_progress), [&](const git::HookProgressCallback& progress) {
    return git::push_tag_with_progress(request, skip_hooks, progress);
  });
}

std::expected<TagHookAttempt, std::string> delete_remote_tag(git::DeleteRemoteTagRequest request, bool skip_hooks,
                                                             Channel on_progress, AppContext app) {
  return with_hook_progress(app, std::move(on_progress), [&](const git::HookProgressCallback& progress) {
    return git::delete_remote_tag_with_progress(request, skip_hooks, progress);
  });
}

std::expected<git::OperationResult, std::string> create_tag(git::CreateTagRequest request, Managed<AppState> state) {
  return with_error_text(state.value.git->create_tag(request));
}

std::expected<git::OperationResult, std::string> delete_tag(git::DeleteTagRequest request, Managed<AppState> state) {
  return with_error_text(state.value.git->delete_tag(request));
}

void register_tag_commands(CommandRegistry& registry) {
  registry.add(bind_command("get_tags", get_tags));
  registry.add(bind_command("push_tag", push_tag));
  registry.add(bind_command("delete_remote_tag", delete_remote_tag));
  registry.add(bind_command("create_tag", create_tag));
  registry.add(bind_command("delete_tag", delete_tag));
}

}  // namespace pelmor::commands
