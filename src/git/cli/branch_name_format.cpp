/*
 * Has git judge a branch name in one read-only run and hands back the verdict alone: the name that
 * git prints for an accepted one is dropped.
 */
#include "branch_name_format.h"

#include <string>

#include "git/git_runner.h"
#include "support/temporary_directory.h"

namespace pelmor::git {

std::expected<void, GitError> check_branch_name_outside_repository(std::string_view name) {
  auto checked = run_git({.kind = GitRunKind::read,
                          .arguments = {"check-ref-format", "--branch", std::string(name)},
                          .working_directory = support::temporary_directory(),
                          .authentication_hint = false});
  if (!checked) return std::unexpected(std::move(checked.error()));
  return {};
}

}  // namespace pelmor::git
