#pragma once
// The GPG program: the global `gpg.program` as the settings window sets it, and the program that
// signature checks and signing-key listings start, which is "gpg" whenever the configuration
// gives nothing usable.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "git/records/operation_results.h"

namespace pelmor::git {

// Whether a cleaned program text names a path (it holds '/' or '\') rather than a bare program
// name, which is looked up on the search path when it runs.
bool is_path_like(std::string_view program);

// Sets `gpg.program` to the cleaned text (clean_program_text), or clears it when that is empty.
// A path must exist ("GPG executable was not found: <path>" otherwise, nothing written); a bare
// name is written without a lookup.
std::expected<OperationResult, std::string> set_global_gpg_program(std::string_view program);

// The program to run as GPG for a configured value (none: not configured): a bare name as it is,
// an absolute path of a regular file, else "gpg". Never empty.
std::string select_gpg_program(const std::optional<std::string>& configured);

// select_gpg_program of the global `gpg.program`, read with `repository` as git's working folder
// (empty: this program's). A read that fails counts as not configured.
std::string configured_gpg_program(const std::filesystem::path& repository);

}  // namespace pelmor::git
