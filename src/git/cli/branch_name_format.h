#pragma once
// git's own judgement of a branch name that is not yet in any repository: a clone's branch, the
// name of the first branch of new repositories.

#include <expected>
#include <string_view>

#include "git/git_error.h"

namespace pelmor::git {

// Runs `git check-ref-format --branch <name>` in the system's temporary folder: inside a
// repository git would expand "@{-1}" to the branch checked out before and accept it. Success
// when git accepts the name; a refusal is CommandFailed with git's exit status and its trimmed
// standard error; a git that cannot run or is killed gives its own error.
std::expected<void, GitError> check_branch_name_outside_repository(std::string_view name);

}  // namespace pelmor::git
