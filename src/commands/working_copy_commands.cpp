/*
 * Carries the pages' requests about the working copy to the git service and turns its errors into
 * text. Commands that stage or unstage pass their result through with_own_index_write, which tells
 * the repository's watch that the index change was the program's own. The status is extended with
 * a look at staged conflict markers while a conflict is being worked through. The two index lock
 * commands need no service: they work on the normalised repository path alone.
 */
#include "commands/working_copy_commands.h"

#include "commands/repository_command_support.h"
#include "git/cli/staged_conflict_markers.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "git/stale_index_lock.h"
#include "watcher/git_directory.h"
#include "watcher/own_writes.h"

namespace pelmor::commands {

namespace {

// The page reads the status again after each of these: the repository's watch need not refresh
// for the index they wrote as well.
template <class Result>
Result with_own_index_write(Result result, const std::string& repo_path) {
  // The operation has already run when this is entered, so the note follows the write. Only a
  // command that failed outright goes unnoted; what a returned OperationResult says about its
  // outcome is not looked at.
  if (!result) return result;
  // For a Git directory /r/.git the noted path is /r/.git/index. When no Git directory is found
  // nothing is noted, and the result is still returned unchanged.
  if (auto git_directory = watcher::find_git_directory(repo_path)) watcher::note_own_write(*git_directory / "index");
  return result;
}

}  // namespace

std::expected<git::RepoStatus, std::string> get_repo_status(git::RepoRequest request, AppContext app) {
  auto status = through_git_service<&git::GitService::get_repo_status>(app, request);
  // Conflicts are marked resolved only while one is being worked through; both backends' status
  // takes the same look at what was staged as resolved.
  const bool resolving =
      status && (!status->conflicted_files.empty() || status->merge_in_progress || status->rebase_in_progress ||
                 status->cherry_pick_in_progress || status->revert_in_progress || status->am_in_progress);
  // False for a failed status, which is therefore never dereferenced below. The progress flags
  // matter as well as the list: in a rebase whose conflicts have all been staged, conflicted_files
  // is empty but rebase_in_progress is set, and that is when markers staged by mistake can be
  // found.
  if (resolving) {
    // A path that cannot be normalised only skips this look; the status is still answered, without
    // an error.
    if (auto folder = git::normalise_repo_path(request.repo_path)) {
      status->marked_files = git::staged_conflict_markers(*folder);
    }
  }
  return status;
}

std::expected<git::FileDiff, std::string> get_diff(git::DiffRequest request, AppContext app) {
  return through_git_service<&git::GitService::get_diff>(app, request);
}

std::expected<git::NumstatResult, std::string> get_numstat(git::NumstatRequest request, AppContext app) {
  auto git = git_service(app);
  if (!git) return std::unexpected(std::move(git.error()));
  // The counts always come from git itself, whatever backend serves the other reads.
  return with_error_text((*git)->cli()->get_numstat(request));
}

// The request is passed on without being moved, since its repo_path is needed for the note as
// well. The other staging commands do the same.
std::expected<git::OperationResult, std::string> stage_files(git::StageFilesRequest request, AppContext app) {
  return with_own_index_write(through_git_service<&git::GitService::stage_files>(app, request), request.repo_path);
}

std::expected<git::OperationResult, std::string> unstage_files(git::StageFilesRequest request, AppContext app) {
  return with_own_index_write(through_git_service<&git::GitService::unstage_files>(app, request), request.repo_path);
}

std::expected<git::OperationResult, std::string> unstage_file(git::FileRequest request, AppContext app) {
  return with_own_index_write(through_git_service<&git::GitService::unstage_file>(app, request), request.repo_path);
}

std::expected<git::OperationResult, std::string> stage_all(git::RepoRequest request, AppContext app) {
  return with_own_index_write(through_git_service<&git::GitService::stage_all>(app, request), request.repo_path);
}

std::expected<git::OperationResult, std::string> unstage_all(git::RepoRequest request, AppContext app) {
  return with_own_index_write(through_git_service<&git::GitService::unstage_all>(app, request), request.repo_path);
}

// Takes the service straight from the managed state, not through an AppContext as the file
// commands do, but notes the index write in the same way.
std::expected<git::OperationResult, std::string> stage_hunk(git::HunkStageRequest request, Managed<AppState> state) {
  return with_own_index_write(with_error_text(state.value.git->stage_hunk(request)), request.repo_path);
}

std::expected<git::OperationResult, std::string> unstage_hunk(git::HunkStageRequest request, Managed<AppState> state) {
  return with_own_index_write(with_error_text(state.value.git->unstage_hunk(request)), request.repo_path);
}

// Unlike the staging commands, this one notes no own write, so it does not tell the watch to
// disregard a change in the Git directory.
std::expected<git::OperationResult, std::string> discard_file(git::FileRequest request, Managed<AppState> state) {
  return with_error_text(state.value.git->discard_file(request));
}

// Has three outcomes: an error text when the path or the search fails, null when there is no stale
// lock, and otherwise the lock's path.
std::expected<std::optional<std::string>, std::string> find_stale_index_lock(git::RepoRequest request) {
  auto repository = git::normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(git::display_text(repository.error()));
  auto lock = git::find_stale_index_lock(*repository);
  if (!lock) return std::unexpected(git::display_text(lock.error()));
  // The outer layer of lock tells failure and the inner one absence, so both must be checked
  // before the double dereference.
  if (!*lock) return std::nullopt;
  return git::path_to_string(**lock);
}

// The page names only the repository, not the lock file: which file to remove is worked out here
// again, not taken from the earlier answer of find_stale_index_lock.
std::expected<std::nullptr_t, std::string> remove_stale_index_lock(git::RepoRequest request) {
  auto repository = git::normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(git::display_text(repository.error()));
  if (auto removed = git::remove_stale_index_lock(*repository); !removed) {
    return std::unexpected(git::display_text(removed.error()));
  }
  return nullptr;
}

// The strings are the names the commands are registered under. Renaming a C++ function does not
// change them; changing a string breaks the pages that call it.
void register_working_copy_commands(CommandRegistry& registry) {
  registry.add(bind_command("get_repo_status", get_repo_status));
  registry.add(bind_command("get_diff", get_diff));
  registry.add(bind_command("get_numstat", get_numstat));
  registry.add(bind_command("stage_files", stage_files));
  registry.add(bind_command("unstage_files", unstage_files));
  registry.add(bind_command("unstage_file", unstage_file));
  registry.add(bind_command("stage_all", stage_all));
  registry.add(bind_command("unstage_all", unstage_all));
  registry.add(bind_command("stage_hunk", stage_hunk));
  registry.add(bind_command("unstage_hunk", unstage_hunk));
  registry.add(bind_command("discard_file", discard_file));
  registry.add(bind_command("find_stale_index_lock", find_stale_index_lock));
  registry.add(bind_command("remove_stale_index_lock", remove_stale_index_lock));
}

}  // namespace pelmor::commands
