#pragma once
// The repository handle of the in-process backend: the library initialised once per process, the
// repository that holds a request's path, and the reads every reader of this folder shares. Every
// operation opens its repository anew and releases it before it returns.

#include <git2.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/git_error.h"
#include "library_error.h"
#include "library_handles.h"

namespace pelmor::git::inprocess {

// Initialises the repository library on first use; safe from any thread.
void initialise_repository_library();

// The repository that holds `repo_path` (white space around it dropped): the path itself or the
// nearest folder above it that is a work tree or a bare repository.
std::expected<RepositoryPtr, LibraryError> discover_repository(std::string_view repo_path);

// The check of the operations that open the repository before the command line works on it.
std::expected<void, GitError> check_repository(std::string_view repo_path);

// The work tree's top folder, or the Git directory of a bare repository.
std::filesystem::path base_folder(git_repository& repository);
std::filesystem::path git_directory(git_repository& repository);

// A read-only view of the configuration the library loaded for the repository.
std::expected<ConfigPtr, LibraryError> config_snapshot(git_repository& repository);
// The text of `key`, absent when it is not set or cannot be read.
std::optional<std::string> config_string(git_config& snapshot, const std::string& key);

// The full name of the branch HEAD refers to ("refs/heads/main", also while it has no commits);
// absent when HEAD is detached or cannot be read.
std::optional<std::string> head_branch_reference(git_repository& repository);

// A full name without "refs/heads/", "refs/remotes/" or "refs/tags/".
std::string_view short_reference_name(std::string_view full_name);

// Whether the library failed to open a repository that git reads: one whose format (an object
// format other than SHA-1, a newer extension) it does not know.
bool is_unreadable_format(const LibraryError& error);

// Why git shows other commits than the library reads in `repository`: replace references, a
// grafts file and a shallow clone's boundary give commits other parents than they record. Absent
// when git reads the commits as they are.
std::optional<LibraryError> history_rewritten(git_repository& repository);

// An error when the commit's message is in another encoding than UTF-8, which git re-encodes and
// the library does not.
std::optional<LibraryError> foreign_message_encoding(const git_commit& commit);

// The short name git gives an object: seven digits or more where fewer would be ambiguous (or
// core.abbrev's length); the full id when it names no object here.
std::string short_object_id(git_repository& repository, const git_oid& id);

std::string oid_text(const git_oid& id);

// The folders of the library's search path for the configuration level `level` (where it also
// looks for the user's or the system's ignore and attribute files); absent when it cannot be read.
std::optional<std::vector<std::filesystem::path>> library_search_path(int level);

}  // namespace pelmor::git::inprocess
