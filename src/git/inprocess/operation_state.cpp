#include "operation_state.h"

#include <array>
#include <utility>

#include "git/cli/file_io.h"
#include "support/utf8_decoder.h"
#include "support/white_space.h"

namespace pelmor::git::inprocess {

namespace fs = std::filesystem;

namespace {

// Whether anything, file or folder, is there.
bool is_present(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

std::optional<std::string> read_text(const fs::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::nullopt;
  return support::decode_utf8_lossy(*bytes);
}

// The trimmed content of a state file that names a commit; absent when it is empty or unreadable.
std::optional<std::string> trimmed_content(const fs::path& path) {
  auto content = read_text(path);
  if (!content) return std::nullopt;
  const std::string_view trimmed = support::trim_white_space(*content);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> merge_head_branch(const std::string& message) {
  std::string_view subject = std::string_view(message).substr(0, message.find('\n'));
  if (subject.ends_with('\r')) subject.remove_suffix(1);
  for (std::string_view prefix : std::array<std::string_view, 2>{"Merge branch '", "Merge remote-tracking branch '"}) {
    if (auto branch = parse_merge_subject_branch(subject, prefix)) return branch;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_merge_subject_branch(std::string_view subject, std::string_view prefix) {
  if (!subject.starts_with(prefix)) return std::nullopt;
  std::string_view rest = subject.substr(prefix.size());
  rest = support::trim_white_space(rest.substr(0, rest.find('\'')));
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

void fill_operation_state(RepoStatus& status, const fs::path& git_directory, std::vector<ConflictFileItem> conflicts) {
  status.merge_in_progress = is_present(git_directory / "MERGE_HEAD");
  if (status.merge_in_progress) {
    status.merge_message = read_text(git_directory / "MERGE_MSG");
    if (status.merge_message) status.merge_head_branch = merge_head_branch(*status.merge_message);
  }
  const fs::path rebase_merge = git_directory / "rebase-merge";
  const fs::path rebase_apply = git_directory / "rebase-apply";
  status.rebase_in_progress = is_present(rebase_merge) || is_present(rebase_apply);
  if (status.rebase_in_progress) {
    status.rebase_onto = trimmed_content(rebase_merge / "onto");
    if (!status.rebase_onto) status.rebase_onto = trimmed_content(rebase_apply / "onto");
  }
  status.cherry_pick_in_progress = is_present(git_directory / "CHERRY_PICK_HEAD");
  if (status.cherry_pick_in_progress) status.cherry_pick_head = trimmed_content(git_directory / "CHERRY_PICK_HEAD");
  status.revert_in_progress = is_present(git_directory / "REVERT_HEAD");
  if (status.revert_in_progress) status.revert_head = trimmed_content(git_directory / "REVERT_HEAD");
  // A stopped revert lists its conflicts too: the window resolves them the same way.
  if (status.merge_in_progress || status.rebase_in_progress || status.cherry_pick_in_progress ||
      status.revert_in_progress) {
    status.conflicted_files = std::move(conflicts);
  }
}

}  // namespace pelmor::git::inprocess
