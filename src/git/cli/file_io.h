#pragma once
// The files the command-line backend writes beside git: the user's allowed-signers file, and a
// file made for one git run.

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace pelmor::git {

// Adds all of `bytes` at the end of the file, the file made if needed (0666 less the umask); the
// error is the system's.
std::expected<void, std::error_code> append_to_file(const std::filesystem::path& path, std::string_view bytes);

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
