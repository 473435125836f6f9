#pragma once
// Reading git configuration of one scope (the repository's own, or the user's global file) for the
// identity and signing settings.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "git/git_error.h"
#include "git/records/identity_requests.h"

namespace pelmor::git {

// "--local" or "--global".
std::string_view scope_option(IdentityScope scope);

// Where git runs for a scope: the request's repository, or, for the global scope with a blank path,
// the current folder.
std::expected<std::filesystem::path, GitError> scope_working_folder(std::string_view repo_path, IdentityScope scope);

// The trimmed value of `key` in the scope, includes followed; absent when it is not set or blank.
std::expected<std::optional<std::string>, GitError> scoped_config_get(const std::filesystem::path& folder,
                                                                      IdentityScope scope, std::string_view key);

// The trimmed value of `key` that git itself uses in `folder`, from whichever scope sets it;
// absent when none does or the value is blank.
std::expected<std::optional<std::string>, GitError> effective_config_get(const std::filesystem::path& folder,
                                                                         std::string_view key);

}  // namespace pelmor::git
