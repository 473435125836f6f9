/*
 * Asks git for the repository's own directory, then looks there for the entries that mark an
 * unfinished operation. Errors come only from the git step; finding no entry is a normal, empty
 * result.
 */
#include "ai/repository/repository_operation.h"

#include <sys/stat.h>

#include <array>
#include <string_view>
#include <utility>

#include "ai/repository/git_output.h"
#include "support/utf8_decoder.h"
#include "support/white_space.h"

namespace pelmor::ai {

std::expected<std::optional<std::string>, AiError> repository_operation(const OperationContext& context,
                                                                        const std::filesystem::path& repository) {
  auto output = git_output(context, repository, {"rev-parse", "--absolute-git-dir"}, std::size_t{64} * 1024);
  if (!output) return std::unexpected(std::move(output.error()));
  if (!support::is_valid_utf8(*output)) return std::unexpected(ai_error(error_code::git_failed));
  // Git ends its answer with a newline, which would otherwise become part of the path.
  const std::filesystem::path git_directory(support::trim_white_space(*output));
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> entries = {{
      {"MERGE_HEAD", "merge"},
      {"rebase-merge", "rebase"},
      {"rebase-apply", "rebase"},
      {"CHERRY_PICK_HEAD", "cherry-pick"},
      {"REVERT_HEAD", "revert"},
  }};
  // The first entry present decides, so the table's order is the precedence: with rebase-merge and
  // CHERRY_PICK_HEAD both there, the answer is "rebase". stat accepts files and folders alike.
  for (const auto& [entry, operation] : entries) {
    struct stat metadata{};
    if (::stat((git_directory / entry).c_str(), &metadata) == 0) return std::string(operation);
  }
  return std::nullopt;
}

}  // namespace pelmor::ai
