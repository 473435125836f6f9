/*
 * Reads one commit's message with git log and trims it. A revision the argument builder refuses
 * and a git run that fails both come back as nullopt, so a caller cannot tell them apart.
 */
#include "commit_message.h"

#include "git/git_runner.h"
#include "support/white_space.h"

namespace pelmor::git {

std::optional<std::string> read_commit_message(const std::filesystem::path& repository, std::string_view revision) {
  auto args =
      GitArguments({"log", "-1", "--no-show-signature", "--format=%B"}).add_revision("Revision", revision).build();
  if (!args) return std::nullopt;
  auto shown =
      run_git({.kind = GitRunKind::read, .arguments = *args, .working_directory = repository, .optional_locks = false});
  if (!shown) return std::nullopt;
  return std::string(support::trim_white_space(*shown));
}

}  // namespace pelmor::git
