#pragma once
// The checks every operation of the command-line backend makes before it starts git. Their
// refusals are InvalidInput with the exact texts the front end shows after "Invalid input: ".

#include <expected>
#include <filesystem>
#include <string_view>

#include "git_error.h"
#include "operation_result.h"
#include "support/control_characters.h"

namespace pelmor::git {

// The repository path of a request, trimmed; refused when empty or when nothing is there. Not made
// absolute or canonical, and a file is accepted as well as a folder.
std::expected<std::filesystem::path, GitError> normalise_repo_path(std::string_view text);

// Refuses a location (a remote or clone URL) that is empty once trimmed, starts with '-' (git
// would read it as an option) or holds a control character. `label` names it in the refusal
// ("Remote URL cannot start with '-'").
std::expected<void, GitError> validate_git_location(std::string_view location, std::string_view label);

// Whether `text` holds a C0 control, DEL or a C1 control (U+0080 to U+009F).
using support::contains_control_character;

// "~", "~/..." and "~\..." relative to HOME (else USERPROFILE); any other text as it is.
std::filesystem::path expand_user_path(std::string_view text);

// Opens the work tree that holds `text`: its top folder, refused when its HEAD is broken.
std::expected<OperationResult, GitError> validate_repo_path(std::string_view text);

// Refuses a repository whose current branch points at no valid commit, as an interrupted clone
// leaves it. Any other outcome, a failure to run git included, passes.
std::expected<void, GitError> check_head_broken(const std::filesystem::path& repository);

}  // namespace pelmor::git
