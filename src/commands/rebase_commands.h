#pragma once
// The rebase commands: start, continue and abort a rebase. A stop on conflicts and a hook's refusal
// are replies. The start and the continue run on the blocking pool, since a hook may wait, with the
// page following Git's hooks on its progress channel; the abort on the command pool.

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

using RebaseHookAttempt = git::GitHookAttemptResult<git::RebaseResult>;

std::expected<RebaseHookAttempt, std::string> rebase_start(git::RebaseRequest request, Channel on_progress,
                                                           AppContext app);
std::expected<RebaseHookAttempt, std::string> rebase_continue(git::RepoRequest request, Channel on_progress,
                                                              AppContext app);
std::expected<git::OperationResult, std::string> rebase_abort(git::RepoRequest request, AppContext app);

void register_rebase_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
