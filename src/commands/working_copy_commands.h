#pragma once
// The commands that read the working copy of the open repository and change its index: status,
// the diff and line counts of a file, and staging, unstaging and discarding. Reads follow the
// backendMode setting, except the line counts, which always come from git; changes always run git.
// The hunk commands and discard_file run on the main thread, the others on the task pool. Beside
// them, the index lock that a git killed mid-way left: found, and removed once the user agrees.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "app_state.h"
#include "git/records/operation_results.h"
#include "git/records/status_replies.h"
#include "git/records/working_copy_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

std::expected<git::RepoStatus, std::string> get_repo_status(git::RepoRequest request, AppContext app);
std::expected<git::FileDiff, std::string> get_diff(git::DiffRequest request, AppContext app);
std::expected<git::NumstatResult, std::string> get_numstat(git::NumstatRequest request, AppContext app);
std::expected<git::OperationResult, std::string> stage_files(git::StageFilesRequest request, AppContext app);
std::expected<git::OperationResult, std::string> unstage_files(git::StageFilesRequest request, AppContext app);
std::expected<git::OperationResult, std::string> unstage_file(git::FileRequest request, AppContext app);
std::expected<git::OperationResult, std::string> stage_all(git::RepoRequest request, AppContext app);
std::expected<git::OperationResult, std::string> unstage_all(git::RepoRequest request, AppContext app);
std::expected<git::OperationResult, std::string> stage_hunk(git::HunkStageRequest request, Managed<AppState> state);
std::expected<git::OperationResult, std::string> unstage_hunk(git::HunkStageRequest request, Managed<AppState> state);
std::expected<git::OperationResult, std::string> discard_file(git::FileRequest request, Managed<AppState> state);

// The repository's index lock when no running process holds it, else nothing.
std::expected<std::optional<std::string>, std::string> find_stale_index_lock(git::RepoRequest request);
// Removes that lock after looking again that nothing holds it.
std::expected<std::nullptr_t, std::string> remove_stale_index_lock(git::RepoRequest request);

void register_working_copy_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
