#include "file_io.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "git/operation_result.h"
#include "support/file_descriptor.h"
#include "support/utf8_decoder.h"

namespace pelmor::git {

namespace {

using support::FileDescriptor;

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::expected<std::string, GitError> read_file_bytes(const std::filesystem::path& path, std::uint64_t offset) {
  const auto failure = [&path] {
    return std::unexpected(io_error(fmt::format("cannot read {}: {}", path_to_string(path), std::strerror(errno))));
  };
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return failure();
  std::string bytes;
  std::array<char, 65536> buffer;
  for (;;) {
    const ssize_t count = ::pread(file.get(), buffer.data(), buffer.size(), static_cast<off_t>(offset + bytes.size()));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return failure();
    if (count == 0) return bytes;
    bytes.append(buffer.data(), static_cast<std::size_t>(count));
  }
}

std::optional<std::string> read_file_text(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::nullopt;
  return support::decode_utf8_lossy(*bytes);
}

std::expected<void, std::error_code> write_file(const std::filesystem::path& path, std::string_view bytes,
                                                FileWrite how) {
  const int flags = how == FileWrite::create_new ? O_WRONLY | O_CREAT | O_EXCL : O_WRONLY | O_CREAT | O_APPEND;
  FileDescriptor file(::open(path.c_str(), flags | O_CLOEXEC, how == FileWrite::create_new ? 0600 : 0666));
  if (file.get() < 0) return std::unexpected(last_error());
  const auto failure = [&path, how] {
    const std::error_code error = last_error();
    // Half a new file is of no use to anyone.
    if (how == FileWrite::create_new) ::unlink(path.c_str());
    return std::unexpected(error);
  };
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return failure();
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (file.close() != 0) return failure();
  return {};
}

ScopedFile::~ScopedFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace pelmor::git
