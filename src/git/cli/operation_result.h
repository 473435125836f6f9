#pragma once
// The common reply of operations that change or check a repository.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error_interpretation.h"

namespace pelmor::git {

struct OperationResult {
  std::string message;
  std::optional<std::string> output;                     // absent when git printed nothing but white space
  std::optional<std::string> repo_path;                  // absent when no repository is concerned
  std::string backend_used;                              // cli_backend_label, or the in-process backend's label
  std::optional<InterpretedGitError> interpreted_error;  // when a failure is part of the outcome

  friend bool operator==(const OperationResult&, const OperationResult&) = default;
};

// The path as UTF-8 text, ill-formed bytes replaced by U+FFFD: the form of every repoPath.
std::string path_to_string(const std::filesystem::path& path);

// A reply of the command-line backend for `repository`.
OperationResult operation_result(std::string message, std::string_view output, const std::filesystem::path& repository);

}  // namespace pelmor::git
