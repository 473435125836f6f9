#pragma once
// The merge commands: merge a branch, and abort a merge. A stop on conflicts and a hook's refusal
// are replies. The merge runs on the blocking pool, since a hook may wait, with the page following
// Git's hooks on its progress channel; the abort on the command pool.

#include <expected>
#include <string>

#include "app_state.h"
#include "git/records/hook_outcomes.h"
#include "git/records/operation_results.h"
#include "git/records/sync_requests.h"
#include "git/records/working_copy_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

using MergeHookAttempt = git::GitHookAttemptResult<git::MergeResult>;

std::expected<MergeHookAttempt, std::string> merge_branch(git::MergeRequest request, bool skip_hooks,
                                                          Channel on_progress, AppContext app);
std::expected<git::OperationResult, std::string> merge_abort(git::RepoRequest request, AppContext app);

void register_merge_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
