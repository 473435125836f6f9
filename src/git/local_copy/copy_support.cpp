/*
 * Small helpers that the steps of a local copy share, so that errors, phases and reads by git take
 * the same form everywhere. The error helpers all end in local_copy_error, which turns a path into
 * display text.
 */
#include "git/local_copy/copy_support.h"

#include "git/git_runner.h"
#include "support/ascii_characters.h"
#include "support/system_error_text.h"
#include "support/utf8_decoder.h"

namespace pelmor::git::local_copy {

git::LocalCopyError local_copy_error(git::LocalCopyErrorCode code, const std::optional<std::filesystem::path>& path,
                                     std::optional<std::string> detail) {
  return {
      .code = code, .path = path ? std::optional(lossy_path_text(*path)) : std::nullopt, .detail = std::move(detail)};
}

git::LocalCopyError cancelled_error() { return local_copy_error(git::LocalCopyErrorCode::cancelled); }

// Takes the error number as an argument and does not read errno, so a caller can save it before
// any cleanup.
git::LocalCopyError filesystem_error(const std::filesystem::path& path, int number) {
  return local_copy_error(git::LocalCopyErrorCode::filesystem_failure, path, support::system_error_text(number));
}

// The replacement loses bytes, so the text is for display and may not lead back to the same file.
std::string lossy_path_text(const std::filesystem::path& path) { return support::decode_utf8_lossy(path.native()); }

void send_local_copy_phase(const git::ProgressSink& progress, git::LocalCopyProgressPhase phase) {
  git::send_progress(progress, git::LocalCopyProgress{.value = git::LocalCopyPhaseEvent{.phase = phase}});
}

// ".GIT" and ".Git" match as well; ".gitignore" does not, as the whole name is compared.
bool is_git_name(std::string_view name) { return support::equals_ignoring_ascii_case(name, ".git"); }

std::expected<support::ProcessOutput, support::ProcessError> run_copy_git(
    std::vector<std::string> arguments, const std::filesystem::path& working_directory) {
  return git::run_git_streaming(
      {.kind = git::GitRunKind::read, .arguments = std::move(arguments), .working_directory = working_directory});
}

// A walk that descended into "." or ".." would visit the same folder again or climb out of its
// root.
bool is_listed_name(std::string_view name) { return name != "." && name != ".."; }

}  // namespace pelmor::git::local_copy
