/*
 * Runs git config reads for one scope or for the effective value. The getters take a folder such
 * as scope_working_folder supplies, and both go through config_get, which tells an unset key from
 * a failed run.
 */
#include "config_scope.h"

#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/text_trim.h"

namespace pelmor::git {

namespace fs = std::filesystem;

std::string_view scope_option(IdentityScope scope) { return scope == IdentityScope::global ? "--global" : "--local"; }

std::expected<fs::path, GitError> scope_working_folder(std::string_view repo_path, IdentityScope scope) {
  // The user's global file needs no repository, but git still needs a folder to run in. A blank
  // path with the local scope goes on to normalise_repo_path instead.
  if (scope == IdentityScope::global && trim(repo_path).empty()) {
    std::error_code error;
    fs::path folder = fs::current_path(error);
    if (error) return std::unexpected(io_error("cannot read the current folder: " + error.message()));
    return folder;
  }
  return normalise_repo_path(repo_path);
}

namespace {

// `git config ... --get key` with the scope options given; exit code 1 is a key that is not set.
std::expected<std::optional<std::string>, GitError> config_get(const fs::path& folder, GitArgumentList arguments) {
  auto value = run_git({.kind = GitRunKind::read,
                        .arguments = std::move(arguments),
                        .working_directory = folder,
                        .allowed_exit_codes = {1}});
  if (!value) return std::unexpected(std::move(value.error()));
  const std::string_view trimmed = trim(*value);
  // An unset key gives no output and a blank value trims to nothing, so both end up as absent.
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

std::expected<std::optional<std::string>, GitError> scoped_config_get(const fs::path& folder, IdentityScope scope,
                                                                      std::string_view key) {
  return config_get(folder, {"config", std::string(scope_option(scope)), "--get", std::string(key)});
}

std::expected<std::optional<std::string>, GitError> effective_config_get(const fs::path& folder, std::string_view key) {
  return config_get(folder, {"config", "--get", std::string(key)});
}

}  // namespace pelmor::git
