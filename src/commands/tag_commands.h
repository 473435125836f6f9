#pragma once
// The tag commands: the list read through the backend that backendMode chooses; every change runs
// git. Pushing a tag and deleting a tag on a remote run on the task pool with the page following
// Git's hooks on its progress channel (a refusing hook is a reply, not a failure); creating and
// deleting a local tag run on the main thread.

#include <expected>
#include <string>
#include <vector>

#include "app_state.h"
#include "git/records/hook_outcomes.h"
#include "git/records/operation_results.h"
#include "git/records/reference_replies.h"
#include "git/records/reference_requests.h"
#include "git/records/working_copy_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

using TagHookAttempt = git::GitHookAttemptResult<git::OperationResult>;

std::expected<std::vector<git::TagInfo>, std::string> get_tags(git::RepoRequest request, AppContext app);

std::expected<TagHookAttempt, std::string> push_tag(git::PushTagRequest request, bool skip_hooks, Channel on_progress,
                                                    AppContext app);
std::expected<TagHookAttempt, std::string> delete_remote_tag(git::DeleteRemoteTagRequest request, bool skip_hooks,
                                                             Channel on_progress, AppContext app);

std::expected<git::OperationResult, std::string> create_tag(git::CreateTagRequest request, Managed<AppState> state);
std::expected<git::OperationResult, std::string> delete_tag(git::DeleteTagRequest request, Managed<AppState> state);

void register_tag_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
