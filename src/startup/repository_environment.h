#pragma once
// The variables through which the process that starts this program could point every git it runs
// at another repository, index, object store or identity. Inherited, they would make staging,
// discarding and committing act on that repository instead of the one on screen, so start-up
// removes them once; what only says how to reach a remote (GIT_SSH_COMMAND, GIT_ASKPASS, proxies)
// stays the user's.

#include <expected>
#include <string>
#include <vector>

#include "startup/environment.h"

namespace pelmor::startup {

// The names of `environment` that start-up removes: what `git rev-parse --local-env-vars` lists,
// the GIT_CONFIG_KEY_<n> and GIT_CONFIG_VALUE_<n> pairs that GIT_CONFIG_COUNT counts, and the
// GIT_AUTHOR_* and GIT_COMMITTER_* identity.
std::vector<std::string> repository_variables(const Environment& environment);

// Removes repository_variables() from this process; the error says which variable and why.
std::expected<void, std::string> clear_repository_variables();

}  // namespace pelmor::startup
