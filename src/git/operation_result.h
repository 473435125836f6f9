#pragma once
// The common reply of operations that change or check a repository, as the command-line backend
// makes it.

#include <filesystem>
#include <string>
#include <string_view>

#include "git/records/operation_results.h"

namespace pelmor::git {

// The path as UTF-8 text, ill-formed bytes replaced by U+FFFD: the form of every repoPath.
std::string path_to_string(const std::filesystem::path& path);

// A reply of the command-line backend for `repository`.
OperationResult operation_result(std::string message, std::string_view output, const std::filesystem::path& repository);

}  // namespace pelmor::git
