#pragma once
// git init for a folder the user names: the folder made when missing, the first branch "main"
// where the installed git takes -b.

#include <expected>
#include <string>
#include <string_view>

#include "git/records/operation_results.h"

namespace pelmor::git {

// Creates the folder (with its parents) when missing and runs `git init -b main` there, or plain
// `git init` when the installed git refuses that. A folder that already has `.git` is left alone
// and reported as initialised. The path is trimmed and otherwise used as given.
std::expected<OperationResult, std::string> init_repository(std::string_view repo_path);

}  // namespace pelmor::git
