#pragma once
// Copies of stored file versions that external tools open: in a folder of this user's alone, so
// that no other user can read them or plant a file or link where one is written.

#include <expected>
#include <filesystem>
#include <string_view>

#include "git/git_error.h"

namespace pelmor::git {

// This instance's folder: "instance-<pid>" in "pelmor" in $XDG_RUNTIME_DIR, both made with mode
// 0700 when missing and refused unless they are real folders of this user that nobody else may
// enter; without $XDG_RUNTIME_DIR, "pelmor-<uid>-<pid>-" and six characters nobody can foresee in
// the temporary folder, made by mkdtemp (so never one that another user made first) and kept for
// the instance's later copies.
std::expected<std::filesystem::path, GitError> private_copies_folder();

// Removes this instance's copies, and those of instances that ended without removing theirs. The
// copies of instances still running are left alone: their tools may have them open, and so is any
// folder that is not this user's own.
void remove_tool_file_copies();

// Writes `bytes` to `folder`/`relative` (missing folders made), replacing an earlier copy whole.
// `relative` must already have been checked to stay inside `folder`.
std::expected<std::filesystem::path, GitError> write_file_copy(const std::filesystem::path& folder,
                                                               std::string_view relative, std::string_view bytes);

}  // namespace pelmor::git
