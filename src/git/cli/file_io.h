#pragma once
// The files the command-line backend reads and writes beside git: COMMIT_EDITMSG, an
// allowed-signers file or a public key, a trace file that git is still writing, and the commit
// message handed to git.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "git/git_error.h"

namespace pelmor::git {

// The file's bytes from `offset` to its end, or an I/O error naming the file and the reason.
std::expected<std::string, GitError> read_file_bytes(const std::filesystem::path& path, std::uint64_t offset = 0);

// The whole file as text, ill-formed UTF-8 replaced; nothing when it cannot be read. For the state
// files git leaves in its folder (MERGE_MSG, ...), where a missing file is an answer too.
std::optional<std::string> read_file_text(const std::filesystem::path& path);

enum class FileWrite {
  create_new,  // a new file that nobody else can read (0600); fails with file_exists if it is there,
               // and leaves nothing behind when the write fails
  append,      // added at the end, the file made if needed (0666 less the umask)
};

// Writes all of `bytes`; the error is the system's.
std::expected<void, std::error_code> write_file(const std::filesystem::path& path, std::string_view bytes, FileWrite how);

// A file made for one git run, removed when the object goes.
class ScopedFile {
 public:
  explicit ScopedFile(std::filesystem::path path) : path_(std::move(path)) {}
  ScopedFile(ScopedFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  ScopedFile& operator=(ScopedFile&&) = delete;
  ~ScopedFile();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace pelmor::git
