#pragma once
// The one way to read a small file that a repository, git or another program put in place: it is
// opened without blocking and, unless asked, without following a link in its place; only a regular
// file is read, and never more than a limit. A FIFO, a socket, a device or a link to /dev/zero
// where a state file is expected can then neither hold the reader nor fill its memory.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace pelmor::support {

// What a bounded read takes, and from where. The defaults fit a state file in git's folder.
struct BoundedRead {
  std::size_t limit = 16UL * 1024 * 1024;  // bytes from `offset` on; a longer file is refused whole
  std::uint64_t offset = 0;                // where reading starts; past the end reads as empty
  bool follow_link = false;                // true: a link at the path is read through (files the user names)
  bool only_own = false;                   // true: a file another user owns is refused (where others may write)
};

// The file's bytes from `read.offset` to its end. Fails with the system's error: that of open()
// (ELOOP for a link when links are not followed), EISDIR for a folder, ENXIO for any other file
// that is not a regular one, EPERM for another user's file when `read.only_own`, EFBIG for more
// than `read.limit` bytes, that of a failed read.
std::expected<std::string, std::error_code> read_bounded_file(const std::filesystem::path& path,
                                                              const BoundedRead& read = {});

// The whole of a small text file that the user or a repository names: links followed, at most
// `limit` bytes, valid UTF-8. Nothing when it cannot be read so, whatever the reason.
std::optional<std::string> read_small_text_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace pelmor::support
