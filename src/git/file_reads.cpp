#include "file_reads.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "operation_result.h"
#include "support/file_descriptor.h"
#include "support/utf8_decoder.h"

namespace pelmor::git {

std::expected<std::string, GitError> read_file_bytes(const std::filesystem::path& path, std::uint64_t offset) {
  const auto failure = [&path] {
    return std::unexpected(io_error(fmt::format("cannot read {}: {}", path_to_string(path), std::strerror(errno))));
  };
  const support::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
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

}  // namespace pelmor::git
