#pragma once
// Reading the small files that git and this program leave beside a repository: the state files in
// git's folder (MERGE_MSG, COMMIT_EDITMSG, ...), an allowed-signers file or a public key, a trace
// file that git is still writing. Every read is a bounded one (support/bounded_file.h): a FIFO,
// a device or a link to one in a file's place is refused at once.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "git/git_error.h"
#include "support/bounded_file.h"

namespace pelmor::git {

// The file's bytes as `read` takes them, or an I/O error whose text is the system's description.
std::expected<std::string, GitError> read_file_bytes(const std::filesystem::path& path,
                                                     const support::BoundedRead& read = {});

// The whole file as text, ill-formed UTF-8 replaced; nothing when it cannot be read. For the state
// files git leaves in its folder (MERGE_MSG, ...), where a missing file is an answer too.
std::optional<std::string> read_file_text(const std::filesystem::path& path);

}  // namespace pelmor::git
