#include "ai/conflicts/conflict_index.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "ai/repository/context_paths.h"
#include "ai/repository/git_output.h"
#include "git/git_runner.h"
#include "support/process_runner.h"

namespace pelmor::ai {

namespace {

// `git -C <repository> <arguments>` with its output and error unread. The repository goes to git
// as the bytes of its path.
std::expected<support::ProcessOutput, support::ProcessError> run_git_in(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments,
    std::optional<std::string> input = std::nullopt) {
  // Staging the resolution the user accepted, as staging it by hand would.
  git::GitArgumentList in_repository = {"-C", repository.string()};
  in_repository.insert(in_repository.end(), arguments.begin(), arguments.end());
  return git::run_git_streaming({.kind = git::GitRunKind::requested,
                                 .arguments = std::move(in_repository),
                                 .standard_input = std::move(input),
                                 .discard_stderr = true});
}

// The file named literally, for git after "--".
std::string literal_pathspec(std::string_view file_path) { return ":(literal)" + normalise_repository_path(file_path); }

bool not_started(const support::ProcessError& error) {
  return error.kind == support::ProcessErrorKind::not_found || error.kind == support::ProcessErrorKind::start_failed;
}

// The length of the object id in the first saved record ("<mode> <id> <stage>\t<path>"): 40 in a
// SHA-1 repository, 64 in a SHA-256 one; nothing when the record has no such id.
std::optional<std::size_t> object_id_length(std::string_view saved) {
  const std::string_view record = saved.substr(0, saved.find('\0'));
  const std::size_t space = record.find(' ');
  if (space == std::string_view::npos || space + 1 == record.size()) return std::nullopt;
  std::string_view id = record.substr(space + 1);
  id = id.substr(0, id.find(' '));
  if (id.empty() || !std::ranges::all_of(id, [](unsigned char c) { return std::isxdigit(c) != 0; })) {
    return std::nullopt;
  }
  return id.size();
}

}  // namespace

std::expected<std::string, AiError> unmerged_index_entries(const OperationContext& context,
                                                           const std::filesystem::path& repository,
                                                           std::string_view file_path) {
  return git_output(context, repository, {"ls-files", "-u", "-z", "--", literal_pathspec(file_path)},
                    unmerged_index_limit);
}

std::expected<std::string, AiError> staged_index_entries(const std::filesystem::path& repository,
                                                         std::string_view file_path) {
  return git_output(OperationContext{}, repository, {"ls-files", "--stage", "-z", "--", literal_pathspec(file_path)},
                    unmerged_index_limit);
}

std::expected<std::string, AiError> stage_conflict_file(const std::filesystem::path& repository,
                                                        std::string_view file_path) {
  const auto added = run_git_in(repository, {"add", "--", literal_pathspec(file_path)});
  if (!added) return fail(not_started(added.error()) ? error_code::git_unavailable : error_code::conflict_stage_failed);
  if (!added->succeeded()) return fail(error_code::conflict_stage_failed);
  auto staged = staged_index_entries(repository, file_path);
  if (!staged) return std::unexpected(std::move(staged.error()));
  if (staged->empty()) return fail(error_code::conflict_stage_failed);
  return std::move(*staged);
}

std::expected<void, AiError> restore_unmerged_index(const std::filesystem::path& repository, std::string_view file_path,
                                                    std::string_view saved) {
  const auto length = saved.empty() ? std::nullopt : object_id_length(saved);
  if (!length) return fail(error_code::conflict_undo_failed);
  // Mode 0 with an all-zero id first drops whatever entry the path has (the stage 0 of an add);
  // the saved records then make stages 1 to 3 again as they were.
  std::string input = "0 " + std::string(*length, '0') + "\t" + normalise_repository_path(file_path);
  input.push_back('\0');
  input.append(saved);
  const auto updated = run_git_in(repository, {"update-index", "-z", "--index-info"}, std::move(input));
  if (!updated)
    return fail(not_started(updated.error()) ? error_code::git_unavailable : error_code::conflict_undo_failed);
  if (!updated->succeeded()) return fail(error_code::conflict_undo_failed);
  return {};
}

}  // namespace pelmor::ai
