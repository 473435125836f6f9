/*
 * Picks out the variables that tie git to one repository or identity, by exact name or by prefix,
 * and removes them from the process. The names are gathered from a snapshot first and unset
 * afterwards, so the live environment is not changed while it is being walked.
 */
#include "startup/repository_environment.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace pelmor::startup {
namespace {

// git's own list of the variables that belong to one repository (`git rev-parse --local-env-vars`).
constexpr std::array<std::string_view, 16> repository_names = {
    "GIT_ALTERNATE_OBJECT_DIRECTORIES",
    "GIT_CONFIG",
    "GIT_CONFIG_PARAMETERS",
    "GIT_CONFIG_COUNT",
    "GIT_OBJECT_DIRECTORY",
    "GIT_DIR",
    "GIT_WORK_TREE",
    "GIT_IMPLICIT_WORK_TREE",
    "GIT_GRAFT_FILE",
    "GIT_INDEX_FILE",
    "GIT_NO_REPLACE_OBJECTS",
    "GIT_REPLACE_REF_BASE",
    "GIT_PREFIX",
    "GIT_INTERNAL_SUPER_PREFIX",
    "GIT_SHALLOW_FILE",
    "GIT_COMMON_DIR",
};

// Families with open endings, matched by their start: GIT_CONFIG_KEY_0 and GIT_AUTHOR_NAME match
// here, GIT_SSH_COMMAND in neither list.
constexpr std::array<std::string_view, 4> repository_prefixes = {
    "GIT_CONFIG_KEY_",
    "GIT_CONFIG_VALUE_",
    "GIT_AUTHOR_",
    "GIT_COMMITTER_",
};

bool names_repository(std::string_view name) {
  return std::ranges::find(repository_names, name) != repository_names.end() ||
         std::ranges::any_of(repository_prefixes, [name](std::string_view prefix) { return name.starts_with(prefix); });
}

}  // namespace

std::vector<std::string> repository_variables(const Environment& environment) {
  std::vector<std::string> names;
  for (const auto& [name, value] : environment.variables) {
    if (names_repository(name)) names.push_back(name);
  }
  return names;
}

std::expected<void, std::string> clear_repository_variables() {
  for (const std::string& name : repository_variables(process_environment())) {
    // The first failure ends the loop and is passed on; variables removed before it stay removed.
    if (auto removed = unset_process_variable(name); !removed) return removed;
  }
  return {};
}

}  // namespace pelmor::startup
