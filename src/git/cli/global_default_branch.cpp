/*
 * Has git check a non-blank branch name outside any repository, then hands it to the shared setter
 * of the global configuration, so a refused name returns before anything is written.
 */
#include "global_default_branch.h"

#include <fmt/format.h>

#include <utility>

#include "branch_name_format.h"
#include "global_config.h"
#include "support/white_space.h"

namespace pelmor::git {

namespace {

constexpr std::string_view default_branch_key = "init.defaultBranch";

// Why git refused the name, in its words when it gave any.
std::string refusal_text(const GitError& error, std::string_view name) {
  const auto* failed = std::get_if<GitError::CommandFailed>(&error.value);
  // Only a CommandFailed carries git's standard error; other errors get the general text.
  if (failed == nullptr) return display_text(error);
  if (failed->stderr_text.empty()) return fmt::format("Invalid branch name: {}", name);
  return failed->stderr_text;
}

}  // namespace

std::expected<OperationResult, std::string> set_global_default_branch(std::string_view name) {
  const std::string_view trimmed = support::trim_white_space(name);
  // A blank name means clearing, so it skips the check: "  " trims to empty and the setter below
  // unsets the key.
  if (!trimmed.empty()) {
    if (auto checked = check_branch_name_outside_repository(trimmed); !checked) {
      return std::unexpected(refusal_text(checked.error(), trimmed));
    }
  }
  return set_optional_global_config(default_branch_key, trimmed, cleared_message(default_branch_key));
}

}  // namespace pelmor::git
