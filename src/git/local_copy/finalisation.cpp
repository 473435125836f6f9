/*
 * Swaps a finished copy into the destination by renames, and undoes them if one fails.
 * commit_staged_result runs one Finalisation, which checks the destination, then either renames
 * the whole result to a missing path or goes entry by entry through move_out_and_in. That step
 * writes the journal first, then empties the destination into the backup and fills it from the
 * result. Its failures, thrown or returned, pass through roll_back, which relies on the open
 * folders and on moved_in_. After a successful swap, trouble with the backup is reported as a
 * warning and not as an error.
 */
#include "git/local_copy/finalisation.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <ranges>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "git/local_copy/backup_arrivals.h"
#include "git/local_copy/file_system.h"
#include "git/local_copy/staging_folder.h"
#include "git/local_copy/tree_removal.h"
#include "support/file_descriptor.h"
#include "support/json_reply.h"
#include "support/system_error_text.h"
#include "support/utf8_decoder.h"

namespace pelmor::git::local_copy {

namespace fs = std::filesystem;
using git::LocalCopyErrorCode;
using support::FileDescriptor;

namespace {

constexpr std::string_view journal_name = "journal.json";
constexpr std::string_view staged_git_metadata = "Staged result unexpectedly contains Git metadata";

// May return a closed descriptor with errno set by the open, so callers must test is_open() before
// use.
FileDescriptor open_folder(const fs::path& path) {
  return FileDescriptor(copy_fs::open_at(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY));
}

// Renames `name` from one open folder to another without replacing anything there; 0 or the errno.
// A folder moved to another parent must be writable by its owner, so one that is not gets u+w for
// the move and its own mode back after.
int move_entry(int from, const std::string& name, int to) {
  struct stat status{};
  // Looks at the entry itself, so a symbolic link is moved as a link and what it points to plays
  // no part.
  if (copy_fs::status_at(from, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  FileDescriptor folder;
  // A folder with mode 0555 is opened, set to 0555 | 0200 = 0755, renamed, and set back to 0555.
  // Files and links skip this, since the rename needs write permission on a moved folder itself
  // but not on a moved file.
  if (S_ISDIR(status.st_mode) && (status.st_mode & S_IWUSR) == 0) {
    folder.reset(copy_fs::open_at(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!folder.is_open()) return errno;
    if (copy_fs::change_mode(folder.get(), (status.st_mode & 07777) | S_IWUSR) != 0) return errno;
  }
  const int moved = copy_fs::rename_at(from, name.c_str(), to, name.c_str(), RENAME_NOREPLACE);
  // Kept before change_mode runs, because that call may overwrite errno and the caller would then
  // see the wrong cause.
  const int error = errno;
  // Works through the descriptor, not the name, so the old mode comes back wherever the folder now
  // is, also when the rename failed.
  if (folder.is_open()) copy_fs::change_mode(folder.get(), status.st_mode & 07777);
  return moved == 0 ? 0 : error;
}

// What a rename into the destination that found something there means.
git::LocalCopyError move_in_error(const fs::path& entry, const fs::path& destination, int error) {
  // With RENAME_NOREPLACE these codes mean the name is already taken, so the error names the
  // destination; other codes name the entry that could not be moved.
  if (error == EEXIST || error == ENOTEMPTY)
    return local_copy_error(LocalCopyErrorCode::destination_changed, destination);
  return filesystem_error(entry, error);
}

// The journal, written and flushed before anything moves, with its folder flushed too.
LocalCopyStep write_journal(int staging, const fs::path& staging_path, const StagedResult& staged,
                            const fs::path& backup, const std::vector<std::string>& names) {
  // "movingOut" starts as an explicit empty array, so the key is present even when the destination
  // has nothing to move.
  nlohmann::ordered_json journal = {{"destination", lossy_path_text(staged.destination)},
                                    {"backup", lossy_path_text(backup)},
                                    {"result", lossy_path_text(staged.staged_result)},
                                    {"movingOut", nlohmann::json::array()}};
  // File names may hold bytes that are not valid UTF-8, which JSON text cannot carry. Such a name
  // is written in its lossy form and can differ from the one on disk.
  for (const std::string& name : names) journal["movingOut"].push_back(support::decode_utf8_lossy(name));
  const std::string text = support::write_json_reply(journal) + "\n";
  const fs::path path = staging_path / journal_name;
  // O_EXCL makes an existing journal an error instead of overwriting it. The string copy supplies
  // the terminating null that a string_view does not promise, and it lives until the call returns.
  FileDescriptor file(
      copy_fs::open_at(staging, std::string(journal_name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
  if (!file.is_open()) return std::unexpected(filesystem_error(path, errno));
  // A write may take only part of the text: with 100 bytes and a first step of 60, the next call
  // offers the remaining 40 from offset 60. An interrupted call is repeated from the same offset.
  for (std::size_t written = 0; written < text.size();) {
    const ssize_t step = copy_fs::write_some(file.get(), text.data() + written, text.size() - written);
    if (step < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(filesystem_error(path, errno));
    }
    written += static_cast<std::size_t>(step);
  }
  if (copy_fs::sync(file.get()) != 0 || file.close() != 0) return std::unexpected(filesystem_error(path, errno));
  // Flushing the file does not by itself make its name in the folder durable, so the folder is
  // flushed as well before the first move.
  if (copy_fs::sync(staging) != 0) return std::unexpected(filesystem_error(staging_path, errno));
  return {};
}

// Serves a single run. It keeps references to the staged result, the progress sink and the cancel
// flag, so these must outlive it.
class Finalisation {
 public:
  Finalisation(const StagedResult& staged, const git::ProgressSink& progress, const OperationCancel& cancel)
      : staged_(staged), progress_(progress), cancel_(cancel), backup_(staged.staging / backup_folder_name) {}

  // Gives an empty optional for a full success, a warning when the new content is in place but the
  // backup remains, and an error otherwise. Up to the call of move_out_and_in, an error return
  // leaves the destination's entries unmoved.
  LocalCopyOutcome run() {
    if (is_cancelled(cancel_)) return std::unexpected(cancelled_error());
    if (auto unchanged = check_destination_unchanged(staged_.destination, staged_.snapshot); !unchanged) {
      return std::unexpected(std::move(unchanged.error()));
    }
    // Taken after the check has passed and before the first move; first_backup_arrival later gets
    // it as its reference time.
    checked_at_ = backup_check_time();
    struct stat status{};
    // A failed stat counts as a missing destination. If something is there after all, such as a
    // dangling link, the rename refuses to replace it.
    if (::stat(staged_.destination.c_str(), &status) != 0) return rename_into_missing_destination();
    if (copy_fs::make_folder_at(AT_FDCWD, backup_.c_str(), 0777) != 0) {
      return std::unexpected(filesystem_error(backup_, errno));
    }
    // The four folders stay open through the moves and the roll-back, so both work on the same
    // folders even if one of the paths is renamed meanwhile.
    staging_ = open_folder(staged_.staging);
    destination_ = open_folder(staged_.destination);
    backup_folder_ = open_folder(backup_);
    result_ = open_folder(staged_.staged_result);
    if (!staging_.is_open()) return std::unexpected(filesystem_error(staged_.staging, errno));
    if (!destination_.is_open()) return std::unexpected(filesystem_error(staged_.destination, errno));
    if (!backup_folder_.is_open()) return std::unexpected(filesystem_error(backup_, errno));
    if (!result_.is_open()) return std::unexpected(filesystem_error(staged_.staged_result, errno));

    // Whatever a move throws (a test build's seam can), the destination is put back first.
    LocalCopyStep moved;
    try {
      moved = move_out_and_in();
    } catch (const std::exception& failure) {
      moved = std::unexpected(local_copy_error(LocalCopyErrorCode::filesystem_failure, staged_.destination,
                                               std::string("Finalisation stopped: ") + failure.what()));
    } catch (...) {
      moved = std::unexpected(
          local_copy_error(LocalCopyErrorCode::filesystem_failure, staged_.destination, "Finalisation stopped"));
    }
    // Returned errors and caught exceptions meet here, so a partly moved destination goes through
    // roll_back in either case.
    if (!moved) return std::unexpected(roll_back(std::move(moved.error())));

    std::optional<std::vector<std::string>> checked_names;
    if (staged_.snapshot) checked_names = staged_.snapshot->names;
    // An arrival in the backup does not undo the swap: the result stays in place, and the backup
    // is kept because deleting it would lose what was just saved.
    if (auto arrived = first_backup_arrival(backup_, checked_at_, checked_names)) {
      return git::LocalCopyWarning{.code = git::LocalCopyWarningCode::backup_cleanup_failed,
                                   .path = lossy_path_text(backup_),
                                   .detail = *arrived +
                                             " was saved into the destination while it was replaced; "
                                             "the former entries are kept here"};
    }
    // The destination is already complete here, so a backup that cannot be removed gives a warning
    // and no roll-back.
    if (auto removed = remove_tree(backup_); !removed) {
      return git::LocalCopyWarning{.code = git::LocalCopyWarningCode::backup_cleanup_failed,
                                   .path = lossy_path_text(backup_),
                                   .detail = support::system_error_text(removed.error())};
    }
    return std::nullopt;
  }

 private:
  // One rename covers this case, so there is no backup, no journal and nothing to roll back.
  LocalCopyOutcome rename_into_missing_destination() {
    if (copy_fs::rename_at(AT_FDCWD, staged_.staged_result.c_str(), AT_FDCWD, staged_.destination.c_str(),
                           RENAME_NOREPLACE) != 0) {
      return std::unexpected(move_in_error(staged_.destination, staged_.destination, errno));
    }
    return std::nullopt;
  }

  LocalCopyStep move_out_and_in() {
    // The names are read once. An entry created later is not moved out; if the result holds the
    // same name, the move in finds it taken and fails with destination_changed.
    auto present = listed_names(destination_.get());
    if (!present) return std::unexpected(filesystem_error(staged_.destination, present.error()));
    std::vector<std::string> moving_out;
    for (std::string& name : *present) {
      // The repository's own ".git" stays where it is, so it appears neither in the journal nor in
      // the backup.
      if (staged_.destination_is_repository && name == ".git") continue;
      moving_out.push_back(std::move(name));
    }
    // Must come before the loop below: a journal that cannot be written then stops the operation
    // while the destination is still whole.
    if (auto journal = write_journal(staging_.get(), staged_.staging, staged_, backup_, moving_out); !journal) {
      return journal;
    }
    for (const std::string& name : moving_out) {
      // Cancels are seen between entries, never within a rename. Once the last entry is in, no
      // further check follows, so a later cancel does not undo the swap.
      if (is_cancelled(cancel_)) return std::unexpected(cancelled_error());
      copy_fs::failpoint("move-out");
      if (const int error = move_entry(destination_.get(), name, backup_folder_.get()); error != 0) {
        return std::unexpected(filesystem_error(staged_.destination / name, error));
      }
    }
    auto staged_names = listed_names(result_.get());
    if (!staged_names) return std::unexpected(filesystem_error(staged_.staged_result, staged_names.error()));
    for (const std::string& name : *staged_names) {
      if (is_cancelled(cancel_)) return std::unexpected(cancelled_error());
      copy_fs::failpoint("move-in");
      const fs::path entry = staged_.staged_result / name;
      // The destination's ".git" was left in place, so a Git name from the result must not land
      // beside or on it. The error leads to a roll-back like any other.
      if (staged_.destination_is_repository && is_git_name(name)) {
        return std::unexpected(
            local_copy_error(LocalCopyErrorCode::filesystem_failure, entry, std::string(staged_git_metadata)));
      }
      if (const int error = move_entry(result_.get(), name, destination_.get()); error != 0) {
        return std::unexpected(move_in_error(entry, staged_.destination, error));
      }
      // Recorded only after the rename succeeded, so roll_back takes out what this run put in and
      // leaves other entries alone.
      moved_in_.push_back(name);
    }
    return {};
  }

  // Returns the original failure when everything is back, or rollback_failure naming the backup,
  // with both causes in the detail. It stops at the first move that fails, and what was not yet
  // returned stays in the backup.
  git::LocalCopyError roll_back(git::LocalCopyError failure) {
    send_local_copy_phase(progress_, git::LocalCopyProgressPhase::rolling_back);
    const auto give_up = [&](int error) {
      return local_copy_error(LocalCopyErrorCode::rollback_failure, backup_,
                              "Finalisation failed: " + failure.detail.value_or("") +
                                  "; rollback failed: " + support::system_error_text(error));
    };
    try {
      copy_fs::failpoint("rollback");
      // The new entries must leave first. If both sides have "README", the old one can return only
      // after the new one has freed the name, since move_entry never replaces.
      for (const std::string& name : std::views::reverse(moved_in_)) {
        struct stat status{};
        // An entry that can no longer be found in the destination has nothing to take back, and
        // must not keep the former entries from returning.
        if (copy_fs::status_at(destination_.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (const int error = move_entry(destination_.get(), name, result_.get()); error != 0) return give_up(error);
      }
      // Reads the backup folder itself, so it returns exactly what had been moved out, even when
      // the failure came halfway through.
      auto backed_up = listed_names(backup_folder_.get());
      if (!backed_up) return give_up(backed_up.error());
      for (const std::string& name : *backed_up) {
        copy_fs::failpoint("rollback");
        if (const int error = move_entry(backup_folder_.get(), name, destination_.get()); error != 0) {
          return give_up(error);
        }
      }
    } catch (...) {
      // An exception carries no errno, so a general input/output error stands in for it.
      return give_up(EIO);
    }
    return failure;
  }

  const StagedResult& staged_;
  const git::ProgressSink& progress_;
  const OperationCancel& cancel_;
  const fs::path backup_;
  FileDescriptor staging_;
  FileDescriptor destination_;
  FileDescriptor backup_folder_;
  FileDescriptor result_;
  std::vector<std::string> moved_in_;
  timespec checked_at_{};  // when the destination was found unchanged
};

}  // namespace

LocalCopyOutcome commit_staged_result(const StagedResult& staged, const git::ProgressSink& progress,
                                      const OperationCancel& cancel) {
  // The object lives for this call alone, so its references stay valid and its folders close on
  // return.
  return Finalisation(staged, progress, cancel).run();
}

}  // namespace pelmor::git::local_copy
