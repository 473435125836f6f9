/*
 * Runs the commands that rewrite or join history and the one that reads it. Merge, rebase start
 * and rebase continue wrap their Git call in with_hook_progress, which supplies the callback that
 * reports hooks to the page's channel. The remaining sequencer commands and the merge tool name a
 * GitService method and go through through_git_service, while reset, the conflict sides and the
 * history read use the service in the managed state directly. Multi-step operations keep no state
 * here: a continue or abort request carries just a repository request, and the handlers store
 * nothing between calls.
 */
#include "commands/history_commands.h"

#include "commands/repository_command_support.h"
#include "git/cli/merge.h"
#include "git/cli/rebase.h"
#include "git/service/git_service.h"
#include "settings/settings.h"

namespace pelmor::commands {

std::expected<MergeHookAttempt, std::string> merge_branch(git::MergeRequest request, bool skip_hooks,
                                                          Channel on_progress, AppContext app) {
  // The lambda captures the request and skip_hooks by reference, so it must be run before this
  // handler returns; storing it for later would leave it pointing at dead parameters. The channel
  // is moved because the helper takes over the reporting.
  return with_hook_progress(app, std::move(on_progress), [&](const git::HookProgressCallback& progress) {
    return git::merge_branch_with_progress(request, skip_hooks, progress);
  });
}

std::expected<git::OperationResult, std::string> merge_abort(git::RepoRequest request, AppContext app) {
  return through_git_service<&git::GitService::merge_abort>(app, request);
}

// Unlike a merge, a rebase has no skip_hooks argument, so this command offers the page no choice
// about hooks.
std::expected<RebaseHookAttempt, std::string> rebase_start(git::RebaseRequest request, Channel on_progress,
                                                           AppContext app) {
  return with_hook_progress(app, std::move(on_progress), [&](const git::HookProgressCallback& progress) {
    return git::rebase_start_with_progress(request, progress);
  });
}

std::expected<RebaseHookAttempt, std::string> rebase_continue(git::RepoRequest request, Channel on_progress,
                                                              AppContext app) {
  // Continuing reports hooks just as starting does, and replies with the same attempt type, so a
  // page can handle both replies in one way.
  return with_hook_progress(app, std::move(on_progress), [&](const git::HookProgressCallback& progress) {
    return git::rebase_continue_with_progress(request, progress);
  });
}

std::expected<git::OperationResult, std::string> rebase_abort(git::RepoRequest request, AppContext app) {
  return through_git_service<&git::GitService::rebase_abort>(app, request);
}

// Start and continue share a result type of their own, since either may stop on conflicts; abort
// answers with the plain operation result.
std::expected<git::CherryPickResult, std::string> cherry_pick_start(git::CherryPickRequest request, AppContext app) {
  return through_git_service<&git::GitService::cherry_pick_start>(app, request);
}

std::expected<git::CherryPickResult, std::string> cherry_pick_continue(git::RepoRequest request, AppContext app) {
  return through_git_service<&git::GitService::cherry_pick_continue>(app, request);
}

std::expected<git::OperationResult, std::string> cherry_pick_abort(git::RepoRequest request, AppContext app) {
  return through_git_service<&git::GitService::cherry_pick_abort>(app, request);
}

// Revert replies with the cherry-pick result type, so a change to that record affects both groups
// of commands.
std::expected<git::CherryPickResult, std::string> revert_commit_start(git::RevertCommitRequest request,
                                                                      AppContext app) {
  return through_git_service<&git::GitService::revert_commit_start>(app, request);
}

std::expected<git::CherryPickResult, std::string> revert_continue(git::RepoRequest request, AppContext app) {
  return through_git_service<&git::GitService::revert_continue>(app, request);
}

std::expected<git::OperationResult, std::string> revert_abort(git::RepoRequest request, AppContext app) {
  return through_git_service<&git::GitService::revert_abort>(app, request);
}

// Takes the managed state instead of the application context, and so calls the service directly
// without the through_git_service helper.
std::expected<git::OperationResult, std::string> reset(git::ResetRequest request, Managed<AppState> state) {
  return with_error_text(state.value.git->reset(request));
}

std::expected<git::OperationResult, std::string> conflict_accept_ours(git::FileRequest request,
                                                                      Managed<AppState> state) {
  return with_error_text(state.value.git->conflict_accept_ours(request));
}

std::expected<git::OperationResult, std::string> conflict_accept_theirs(git::FileRequest request,
                                                                        Managed<AppState> state) {
  return with_error_text(state.value.git->conflict_accept_theirs(request));
}

std::expected<git::OperationResult, std::string> open_merge_tool(git::FileRequest request, AppContext app) {
  return through_git_service<&git::GitService::open_merge_tool>(app, request);
}

std::expected<std::vector<git::CommitHistoryItem>, std::string> get_commit_history(git::CommitHistoryRequest request,
                                                                                   Managed<AppState> state) {
  const git::GitService& git = *state.value.git;
  // Overwrites whatever date mode the page sent. The request was received by value, so the change
  // stays in this call's copy, and it has to be made before the read below.
  request.commit_date_mode = git.get_settings().commit_date_mode;
  // The handler is asked for on each call rather than kept, so a read uses the backend that is
  // active at that moment.
  return with_error_text(git.active_read_handler()->get_commit_history(request));
}

// The names given here are what pages call, so renaming a handler is free but changing a string
// breaks its callers.
void register_history_commands(CommandRegistry& registry) {
  registry.add(bind_command("merge_branch", merge_branch));
  registry.add(bind_command("merge_abort", merge_abort));
  registry.add(bind_command("rebase_start", rebase_start));
  registry.add(bind_command("rebase_continue", rebase_continue));
  registry.add(bind_command("rebase_abort", rebase_abort));
  registry.add(bind_command("cherry_pick_start", cherry_pick_start));
  registry.add(bind_command("cherry_pick_continue", cherry_pick_continue));
  registry.add(bind_command("cherry_pick_abort", cherry_pick_abort));
  registry.add(bind_command("revert_commit_start", revert_commit_start));
  registry.add(bind_command("revert_continue", revert_continue));
  registry.add(bind_command("revert_abort", revert_abort));
  registry.add(bind_command("reset", reset));
  registry.add(bind_command("conflict_accept_ours", conflict_accept_ours));
  registry.add(bind_command("conflict_accept_theirs", conflict_accept_theirs));
  registry.add(bind_command("open_merge_tool", open_merge_tool));
  registry.add(bind_command("get_commit_history", get_commit_history));
}

}  // namespace pelmor::commands
