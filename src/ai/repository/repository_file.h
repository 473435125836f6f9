#pragma once
// Files that a repository-relative path names, opened for AI features only inside the repository:
// each folder on the way is entered from the one before without following a symbolic link, the
// file itself is opened without following one, and what is read is what was checked, through the
// descriptor held, so nothing swapped in meanwhile can lead the read elsewhere.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "ai/ai_error.h"
#include "support/file_descriptor.h"

namespace pelmor::ai {

// A regular file inside the repository, open for reading.
struct RepositoryFile {
  std::filesystem::path path;  // canonical and absolute
  support::FileDescriptor file;
};

// Opens `relative` below `repository`. Fails, checked in this order, with "invalidPath" (empty),
// "sensitivePath", "invalidPath" (absolute, a leading ".", a ".." anywhere, a NUL byte), "invalidRepository"
// (the repository cannot be resolved), "fileUnavailable" (a name on the way or the file is missing
// or cannot be opened), "invalidPath" (a folder on the way is a symbolic link), "unsupportedFile"
// (the file is a link, a folder or anything else but a regular file). `before_open` runs once the
// folders are reached, before the file is opened; tests change the tree there.
std::expected<RepositoryFile, AiError> safe_repository_file(const std::filesystem::path& repository,
                                                            std::string_view relative,
                                                            const std::function<void()>& before_open = {});

// The whole file from its start: "contextTooLarge", without sizes, when it holds more than `limit`
// bytes (exactly `limit` is accepted); "fileUnavailable" when reading fails.
std::expected<std::string, AiError> read_bounded_file(const RepositoryFile& file, std::size_t limit);

}  // namespace pelmor::ai
