/*
 * Finds a commit message that was written but not committed. get_commit_message_recovery asks git
 * where the message file lies, reads it, drops comment lines and compares the rest with HEAD's
 * message, which goes through the same filter so that the two can match.
 */
#include "commit_message_recovery.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include "commit_message.h"
#include "git/file_reads.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "git/text_trim.h"
#include "support/utf8_decoder.h"
#include "support/white_space.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

// Only '#' marks a comment: the repository's own comment character is not looked up.
std::string without_comment_lines(std::string_view text) {
  std::string kept;
  bool first = true;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with('#')) {
      // The newline goes before every kept line but the first, so a dropped comment leaves no gap:
      // "a\n#b\nc" becomes "a\nc".
      if (!first) kept.push_back('\n');
      kept.append(line);
      first = false;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return std::string(support::trim_white_space(kept));
}

std::uint64_t milliseconds_since_epoch(const struct timespec& time) {
  // A time before the epoch would wrap to a huge value in the unsigned result, so it becomes 0.
  if (time.tv_sec < 0) return 0;
  // Nanoseconds are cut to whole milliseconds: 2 s and 1,999,999 ns give 2001.
  return static_cast<std::uint64_t>(time.tv_sec) * 1000 + static_cast<std::uint64_t>(time.tv_nsec) / 1000000;
}

}  // namespace

std::expected<std::optional<CommitMessageRecovery>, GitError> get_commit_message_recovery(const RepoRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto located = run_git({.kind = GitRunKind::read,
                          .arguments = {"rev-parse", "--git-path", "COMMIT_EDITMSG"},
                          .working_directory = *repository});
  if (!located) return std::unexpected(std::move(located.error()));
  // git may answer with a relative or an absolute path; joining keeps an absolute one as it is,
  // since operator/ then drops the left side.
  const fs::path path = *repository / fs::path(trim(*located));

  struct stat metadata{};
  // Any failure of stat, not just a missing file, counts as nothing to recover.
  if (::stat(path.c_str(), &metadata) != 0) return std::nullopt;
  auto text = read_file_bytes(path);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!support::is_valid_utf8(*text)) {
    return std::unexpected(io_error(fmt::format("{} is not valid UTF-8", path_to_string(path))));
  }
  std::string message = without_comment_lines(*text);
  if (message.empty()) return std::nullopt;
  // Git leaves the message of a commit that was made there too: that one is nothing to recover.
  if (const auto head = read_commit_message(*repository, "HEAD"); head && without_comment_lines(*head) == message) {
    return std::nullopt;
  }
  return CommitMessageRecovery{.message = std::move(message), .updated_at = milliseconds_since_epoch(metadata.st_mtim)};
}

}  // namespace pelmor::git
