/*
 * Opens first and then judges the open descriptor, so type, owner and size belong to the very file
 * that is read. The size check refuses early, but the loop enforces the limit itself. The text
 * variant builds on this and reduces every read error or invalid UTF-8 to nothing.
 */
#include "bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "file_descriptor.h"
#include "utf8_decoder.h"

namespace pelmor::support {

namespace {

std::unexpected<std::error_code> system_error(int code) {
  return std::unexpected(std::error_code(code, std::system_category()));
}

}  // namespace

std::expected<std::string, std::error_code> read_bounded_file(const std::filesystem::path& path,
                                                              const BoundedRead& read) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (read.follow_link ? 0 : O_NOFOLLOW);
  const FileDescriptor file(::open(path.c_str(), flags));
  if (!file.is_open()) return system_error(errno);
  struct stat metadata{};
  if (::fstat(file.get(), &metadata) != 0) return system_error(errno);
  if (S_ISDIR(metadata.st_mode)) return system_error(EISDIR);
  if (!S_ISREG(metadata.st_mode)) return system_error(ENXIO);
  if (read.only_own && metadata.st_uid != ::geteuid()) return system_error(EPERM);
  const auto size = static_cast<std::uint64_t>(metadata.st_size);
  // The first comparison keeps the unsigned subtraction from wrapping: size 100 with offset 150
  // goes on and reads empty, while offset 40 with limit 50 leaves 60 and fails.
  if (size > read.offset && size - read.offset > read.limit) return system_error(EFBIG);

  // The file may grow while it is read: one byte past the limit tells.
  std::string bytes;
  std::array<char, 65536> buffer;
  for (;;) {
    // With limit 100000 the first read asks for 65536 bytes and, if that is filled, the second for
    // 34465. The request never reaches zero, because going past the limit returns below, so a
    // count of zero means the end of the file.
    const std::size_t wanted = std::min(buffer.size(), read.limit + 1 - bytes.size());
    const ssize_t count = ::pread(file.get(), buffer.data(), wanted, static_cast<off_t>(read.offset + bytes.size()));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return system_error(errno);
    if (count == 0) return bytes;
    bytes.append(buffer.data(), static_cast<std::size_t>(count));
    if (bytes.size() > read.limit) return system_error(EFBIG);
  }
}

std::optional<std::string> read_small_text_file(const std::filesystem::path& path, std::size_t limit) {
  auto contents = read_bounded_file(path, {.limit = limit, .follow_link = true});
  if (!contents || !is_valid_utf8(*contents)) return std::nullopt;
  return std::move(*contents);
}

}  // namespace pelmor::support
