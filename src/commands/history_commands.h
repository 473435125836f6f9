#pragma once
// The history and sequencer commands: merge a branch and abort a merge; start, continue and abort a
// rebase, a cherry-pick and a revert; reset the current branch; settle a conflicted file by one of
// its sides or with the user's merge tool; and read a page of the history. A stop on conflicts and a
// hook's refusal are replies. The merge and the rebase start and continue run on the task pool with
// the page following Git's hooks on its progress channel; reset and the two conflict sides run on
// the main thread; the rest on the task pool.

#include <expected>
#include <string>
#include <vector>

#include "app_state.h"
#include "git/records/history_replies.h"
#include "git/records/hook_outcomes.h"
#include "git/records/operation_results.h"
#include "git/records/sync_requests.h"
#include "git/records/working_copy_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

using MergeHookAttempt = git::GitHookAttemptResult<git::MergeResult>;
using RebaseHookAttempt = git::GitHookAttemptResult<git::RebaseResult>;

std::expected<MergeHookAttempt, std::string> merge_branch(git::MergeRequest request, bool skip_hooks,
                                                          Channel on_progress, AppContext app);
std::expected<git::OperationResult, std::string> merge_abort(git::RepoRequest request, AppContext app);

std::expected<RebaseHookAttempt, std::string> rebase_start(git::RebaseRequest request, Channel on_progress,
                                                           AppContext app);
std::expected<RebaseHookAttempt, std::string> rebase_continue(git::RepoRequest request, Channel on_progress,
                                                              AppContext app);
std::expected<git::OperationResult, std::string> rebase_abort(git::RepoRequest request, AppContext app);

std::expected<git::CherryPickResult, std::string> cherry_pick_start(git::CherryPickRequest request, AppContext app);
std::expected<git::CherryPickResult, std::string> cherry_pick_continue(git::RepoRequest request, AppContext app);
std::expected<git::OperationResult, std::string> cherry_pick_abort(git::RepoRequest request, AppContext app);

std::expected<git::CherryPickResult, std::string> revert_commit_start(git::RevertCommitRequest request, AppContext app);
std::expected<git::CherryPickResult, std::string> revert_continue(git::RepoRequest request, AppContext app);
std::expected<git::OperationResult, std::string> revert_abort(git::RepoRequest request, AppContext app);

std::expected<git::OperationResult, std::string> reset(git::ResetRequest request, Managed<AppState> state);
std::expected<git::OperationResult, std::string> conflict_accept_ours(git::FileRequest request,
                                                                      Managed<AppState> state);
std::expected<git::OperationResult, std::string> conflict_accept_theirs(git::FileRequest request,
                                                                        Managed<AppState> state);
// Answers once the merge tool has been closed.
std::expected<git::OperationResult, std::string> open_merge_tool(git::FileRequest request, AppContext app);

// The page the request names, its dates always those of the user's commitDateMode setting, read by
// the backend that backendMode chooses.
std::expected<std::vector<git::CommitHistoryItem>, std::string> get_commit_history(git::CommitHistoryRequest request,
                                                                                   Managed<AppState> state);

void register_history_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
