#pragma once
// The file paths that requests name inside a repository: the checks made before this program
// reads, writes or deletes a file itself (git checks the paths it is given on its own), and the
// form in which one reaches git.

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "git/git_arguments.h"
#include "git/git_error.h"

namespace pelmor::git {

// The file path of a request exactly as it came: a name may begin or end with blanks, and another
// file may bear the trimmed name. Refused with "File path is required" only when it is blank.
std::expected<std::string, GitError> requested_file_path(std::string_view path);

// Refuses a path that could reach outside the work tree: an absolute path, one with a ".."
// component, or one holding a NUL byte.
std::expected<void, GitError> ensure_inside_work_tree(std::string_view path);

// Refuses, besides what ensure_inside_work_tree refuses, a path that names the whole work tree
// ("", ".", "./", empty or "." components) or reaches into a ".git" folder or file. A single
// trailing "/" (as the status writes untracked folders) is allowed.
std::expected<void, GitError> ensure_single_work_tree_entry(std::string_view path);

// git with `words`, then "--" and `path`, which git matches literally: no wildcard or pathspec
// magic in a file name can make it mean other files.
GitArgumentList literal_path_run(std::initializer_list<std::string_view> words, std::string_view path);

// The pathspecs, for after "--", of `path` itself and nothing under it, matched literally: a file
// that replaced a tracked folder of its name (or the reverse) would otherwise also match that
// folder's files. Pathspec magic, so not for a run given --literal-pathspecs.
std::vector<std::string> own_entry_pathspecs(std::string_view path);

}  // namespace pelmor::git
