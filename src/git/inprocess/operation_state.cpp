#include "operation_state.h"

#include <utility>

#include "git/file_reads.h"
#include "git/merge_message.h"
#include "git/sequence_todo.h"
#include "support/white_space.h"

namespace pelmor::git::inprocess {

namespace fs = std::filesystem;

namespace {

// Whether anything, file or folder, is there.
bool is_present(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

// The trimmed content of a state file that names a commit; absent when it is empty or unreadable.
std::optional<std::string> trimmed_content(const fs::path& path) {
  auto content = read_file_text(path);
  if (!content) return std::nullopt;
  const std::string_view trimmed = support::trim_white_space(*content);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

void fill_operation_state(RepoStatus& status, const fs::path& git_directory, std::vector<ConflictFileItem> conflicts,
                          const Abbreviate& abbreviate) {
  status.merge_in_progress = is_present(git_directory / "MERGE_HEAD");
  if (status.merge_in_progress) {
    status.merge_message = read_file_text(git_directory / "MERGE_MSG");
    if (status.merge_message) status.merge_head_branch = merge_message_branch(*status.merge_message);
  }
  const PatchSeries series = read_patch_series(git_directory);
  status.rebase_in_progress = series == PatchSeries::rebase;
  status.am_in_progress = series == PatchSeries::am;
  if (status.rebase_in_progress) {
    RebaseNames names = read_rebase_names(git_directory, abbreviate);
    status.rebase_onto = std::move(names.onto);
    status.rebase_branch = std::move(names.branch);
  }
  const SequenceState sequence = read_sequence_state(git_directory);
  status.cherry_pick_in_progress = sequence.cherry_pick;
  // The picked and the reverted commit are named by their short ids, as git's own status names them.
  const auto short_content = [&](const fs::path& path) {
    return trimmed_content(path).transform([&](const std::string& id) { return abbreviate(id); });
  };
  if (status.cherry_pick_in_progress) status.cherry_pick_head = short_content(git_directory / "CHERRY_PICK_HEAD");
  status.revert_in_progress = sequence.revert;
  if (status.revert_in_progress) status.revert_head = short_content(git_directory / "REVERT_HEAD");
  // Unmerged paths are conflicts whether or not an operation is under way: a stash that did not
  // apply cleanly leaves them with none.
  status.conflicted_files = std::move(conflicts);
}

}  // namespace pelmor::git::inprocess
