#pragma once
// The checks of branch, remote and tag names that every operation taking one makes before it
// changes anything. The textual faults are found first, so they start no process; git's own
// check-ref-format has the last word. A check-ref-format that cannot run accepts the name: git
// will refuse a bad one itself when it is used.

#include <expected>
#include <filesystem>
#include <string_view>

#include "git/git_error.h"

namespace pelmor::git {

// Refuses a name that is blank, or that `git check-ref-format --branch` refuses. The name goes to
// git as given; callers pass it trimmed.
std::expected<void, GitError> ensure_valid_branch_name(const std::filesystem::path& repository, std::string_view name);

// On the trimmed name: refuses it when empty, when it starts with '-', when it holds white space
// or a control character, and when it makes no valid refs/remotes/<name>.
std::expected<void, GitError> ensure_valid_remote_name(const std::filesystem::path& repository, std::string_view name);

// As ensure_valid_remote_name, with tag wording and refs/tags/<name>.
std::expected<void, GitError> ensure_valid_tag_name(const std::filesystem::path& repository, std::string_view name);

}  // namespace pelmor::git
