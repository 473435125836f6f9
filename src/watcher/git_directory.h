#pragma once
// Where the Git directory of a working tree is.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace pelmor::watcher {

// `repo_path` joined with ".git" when that is a folder; when it is a file (a linked worktree or a
// submodule checkout), the folder its "gitdir: " line names, relative to `repo_path` unless absolute.
// Fails with "No .git directory found in " and `repo_path` exactly as given when neither leads to a
// folder.
std::expected<std::filesystem::path, std::string> find_git_directory(std::string_view repo_path);

}  // namespace pelmor::watcher
