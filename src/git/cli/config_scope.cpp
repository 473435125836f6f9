#include "config_scope.h"

#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/text_trim.h"

namespace pelmor::git {

namespace fs = std::filesystem;

std::string_view scope_option(IdentityScope scope) { return scope == IdentityScope::global ? "--global" : "--local"; }

std::expected<fs::path, GitError> scope_working_folder(std::string_view repo_path, IdentityScope scope) {
  if (scope == IdentityScope::global && trim(repo_path).empty()) {
    std::error_code error;
    fs::path folder = fs::current_path(error);
    if (error) return std::unexpected(io_error("cannot read the current folder: " + error.message()));
    return folder;
  }
  return normalise_repo_path(repo_path);
}

std::expected<std::optional<std::string>, GitError> scoped_config_get(const fs::path& folder, IdentityScope scope,
                                                                      std::string_view key) {
  auto value = run_git({.arguments = {"config", std::string(scope_option(scope)), "--get", std::string(key)},
                        .working_directory = folder,
                        .allowed_exit_codes = {1}});
  if (!value) return std::unexpected(std::move(value.error()));
  const std::string_view trimmed = trim(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace pelmor::git
