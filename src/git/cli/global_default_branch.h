#pragma once
// The name of the first branch of new repositories: the global `init.defaultBranch`.

#include <expected>
#include <string>
#include <string_view>

#include "git/records/operation_results.h"

namespace pelmor::git {

// Sets `init.defaultBranch` to the trimmed name once `git check-ref-format --branch` accepts it
// (git's refusal text otherwise, nothing written), or clears it for a blank name.
std::expected<OperationResult, std::string> set_global_default_branch(std::string_view name);

}  // namespace pelmor::git
