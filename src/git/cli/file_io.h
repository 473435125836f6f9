#pragma once
// The files the command-line backend writes beside git: the user's allowed-signers file, and the
// commit message handed to git.

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace pelmor::git {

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
