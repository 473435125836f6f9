/*
 * Runs one local copy from its request to its outcome, choosing between a complete repository copy
 * and a files-only copy. run_local_copy_operation starts a CancelWatch that carries the caller's
 * cancel over to a flag of this operation, checks the request and hands over to the chosen mode.
 * run_files_only_copy prepares, creates the staging folder, picks or clones the tree to read, and
 * copies it. How the copy ended then decides whether the staging folder is removed, because it may
 * hold the destination's former entries.
 */
#include "git/local_copy/local_copy_operation.h"

#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>

#include "git/local_copy/complete_copy.h"
#include "git/local_copy/copy_clone.h"
#include "git/local_copy/file_system.h"
#include "git/local_copy/files_only_copy.h"
#include "git/local_copy/files_only_preparation.h"
#include "git/local_copy/request_checks.h"
#include "git/local_copy/staging_folder.h"
#include "git/text_trim.h"

namespace pelmor::git::local_copy {

namespace fs = std::filesystem;
using git::LocalCopyErrorCode;
using git::LocalCopyProgressPhase;

namespace {

// The error of a step that ended by an exception, as a task of the runtime would that panicked.
git::LocalCopyError ended_without_result(std::string_view step, std::exception_ptr failure) {
  // For "The copy" and a thrown "no space", the detail becomes "The copy ended without a result:
  // no space". An exception not derived from std::exception leaves the first part alone.
  std::string detail = std::string(step) + " ended without a result";
  try {
    // The pointer must not be null; both callers pass std::current_exception() from inside a catch
    // block.
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& thrown) {
    detail += ": ";
    detail += thrown.what();
  } catch (...) {  // NOLINT(bugprone-empty-catch): nothing to add to the detail
  }
  return local_copy_error(LocalCopyErrorCode::filesystem_failure, std::nullopt, std::move(detail));
}

// A bare repository's folder holds git's internals, not working files: it is cloned first.
bool is_bare_repository(const fs::path& folder) {
  // Git prints "true" with a line end, hence the trim. If git cannot run or fails, as in a plain
  // folder, the answer is false and the folder is copied directly.
  auto answer = run_copy_git({"rev-parse", "--is-bare-repository"}, folder);
  return answer && answer->succeeded() && git::trim(answer->stdout_text()) == "true";
}

// An existing destination folder passes for files only, while the complete mode refuses it. The
// destination check precedes the overlap check, so a bad destination is reported as such.
LocalCopyStep check_request(std::string_view source, std::string_view destination, git::LocalCopyMode mode) {
  if (mode == git::LocalCopyMode::complete_repository) {
    return validate_complete_repository_copy_request(source, destination);
  }
  if (auto checked = validate_local_copy_source(source); !checked) return checked;
  if (auto checked = validate_destination_path(destination); !checked) return checked;
  return validate_source_destination_overlap(source, destination);
}

#ifdef PELMOR_TEST_HOOKS
// Shared by all watches in the process and written from their threads, hence atomic.
std::atomic<std::uint64_t> passed_on_cancels = 0;
void note_cancel_passed_on() { ++passed_on_cancels; }
#else
void note_cancel_passed_on() {}
#endif

}  // namespace

#ifdef PELMOR_TEST_HOOKS
std::uint64_t cancels_passed_on() { return passed_on_cancels.load(); }
#endif

// The thread owns both flags through shared pointers, so neither can go away while it looks.
// Destroying the watch requests a stop and joins the thread.
CancelWatch::CancelWatch(std::shared_ptr<const std::atomic<bool>> source, std::shared_ptr<std::atomic<bool>> target)
    : thread_([source = std::move(source), target = std::move(target)](std::stop_token stop) {
        // Nothing else uses this mutex; it is there because waiting on the condition variable
        // requires a lock.
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        for (;;) {
          // The predicate is always false, so the wait ends by the interval or by a stop request,
          // which wakes it at once and spares the destructor up to 50 ms. The first look at the
          // source comes after one full interval.
          wake.wait_for(lock, stop, cancel_watch_interval, [] { return false; });
          if (stop.stop_requested()) return;
          if (source->load()) {
            target->store(true);
            note_cancel_passed_on();
            // A cancel is passed on once and never withdrawn, so there is nothing left to watch.
            return;
          }
        }
      }) {}

LocalCopyOutcome run_files_only_copy(std::string_view source, std::string_view destination,
                                     git::LocalCopyDestinationMode destination_mode,
                                     const std::optional<std::string>& branch, const git::ProgressSink& progress,
                                     const OperationCancel& cancel) {
  send_local_copy_phase(progress, LocalCopyProgressPhase::scanning);
  // None for a source that is not a folder on this machine; such a source takes the clone path
  // below.
  const std::optional<fs::path> local_source = resolve_source_path(source);
  const fs::path destination_path(destination);

  std::expected<FilesOnlyPreparation, git::LocalCopyError> prepared;
  try {
    prepared = prepare_files_only_copy(destination_path, local_source, cancel);
  } catch (...) {
    // No staging folder exists yet, so returning here leaves nothing to clean up.
    return std::unexpected(ended_without_result("The preparation", std::current_exception()));
  }
  if (!prepared) return std::unexpected(std::move(prepared.error()));

  auto staging = create_copy_workspace(destination);
  if (!staging) return std::unexpected(std::move(staging.error()));

  fs::path tree;
  // A local working folder is read in place only when no branch is asked for, since a branch may
  // differ from what is checked out there. The bare check comes last because it starts a git
  // process.
  if (local_source && !branch && !is_bare_repository(*local_source)) {
    tree = *local_source;
  } else {
    send_local_copy_phase(progress, LocalCopyProgressPhase::cloning);
    tree = *staging / "source";
    LocalCopyStep cloned = run_local_copy_git_clone(source, tree, branch, true, progress, cancel);
    // The preflight runs only on a finished clone; a failure of either step discards the staging
    // folder, which holds nothing but the clone so far.
    if (cloned) cloned = preflight_working_tree(tree, cancel);
    if (!cloned) {
      discard_staging_folder(*staging);
      return std::unexpected(std::move(cloned.error()));
    }
  }

  LocalCopyOutcome copied;
  try {
    // The result is built inside the staging folder, next to "source", and reaches the destination
    // by renames. Moving the snapshot out leaves the other fields of the preparation usable.
    copied = perform_files_only_copy({.staged_result = *staging / "result",
                                      .destination = destination_path,
                                      .source_tree = tree,
                                      .staging = *staging,
                                      .snapshot = std::move(prepared->snapshot),
                                      .drop_on_top = destination_mode == git::LocalCopyDestinationMode::drop_on_top,
                                      .destination_is_repository = prepared->destination_is_repository},
                                     progress, cancel);
  } catch (...) {
    // The staging folder stays: what it holds is not known.
    return std::unexpected(ended_without_result("The copy", std::current_exception()));
  }
  if (!copied) {
    // After rollback_failure the backup in this folder may be the only place with the
    // destination's former entries, so it must survive. With other errors it can go.
    if (copied.error().code != LocalCopyErrorCode::rollback_failure) discard_staging_folder(*staging);
    return copied;
  }
  // A warning may name the backup inside the staging folder as kept, so the folder is not cleaned
  // up in that case.
  if (*copied) return copied;
  return cleanup_workspace_warning(*staging);
}

LocalCopyOutcome run_local_copy_operation(std::string_view source, std::string_view destination,
                                          git::LocalCopyMode copy_mode, git::LocalCopyDestinationMode destination_mode,
                                          const std::optional<std::string>& branch, const git::ProgressSink& progress,
                                          std::shared_ptr<const std::atomic<bool>> clone_cancel) {
  send_local_copy_phase(progress, LocalCopyProgressPhase::preparing);
  auto flag = std::make_shared<std::atomic<bool>>(false);
  const OperationCancel cancel = flag;
  // Needs a name: a temporary would be destroyed at the end of the statement and stop watching. As
  // a local it watches until the copy returns, and it is joined before the flag goes.
  const CancelWatch watch(std::move(clone_cancel), flag);
  copy_fs::failpoint("preparing");
  // Comes before either mode starts, so a refused request creates no staging folder.
  if (auto checked = check_request(source, destination, copy_mode); !checked) return std::unexpected(checked.error());
  if (copy_mode == git::LocalCopyMode::complete_repository) {
    return run_complete_repository_copy(source, destination, progress, cancel, branch);
  }
  return run_files_only_copy(source, destination, destination_mode, branch, progress, cancel);
}

}  // namespace pelmor::git::local_copy
