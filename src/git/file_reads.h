#pragma once
// Reading the small files that git and this program leave beside a repository: the state files in
// git's folder (MERGE_MSG, COMMIT_EDITMSG, ...), an allowed-signers file or a public key, a trace
// file that git is still writing.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "git/git_error.h"

namespace pelmor::git {

// The file's bytes from `offset` to its end, or an I/O error naming the file and the reason.
std::expected<std::string, GitError> read_file_bytes(const std::filesystem::path& path, std::uint64_t offset = 0);

// The whole file as text, ill-formed UTF-8 replaced; nothing when it cannot be read. For the state
// files git leaves in its folder (MERGE_MSG, ...), where a missing file is an answer too.
std::optional<std::string> read_file_text(const std::filesystem::path& path);

}  // namespace pelmor::git
