/*
 * Appends bytes to a file through the system's own calls and reports their error codes.
 */
#include "file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "support/file_descriptor.h"

namespace pelmor::git {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::expected<void, std::error_code> append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  support::FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
  if (file.get() < 0) return std::unexpected(last_error());
  // A write may take only part: with 4 of 10 bytes written, the loop goes on with the other 6.
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
    // A signal came before anything was written, so the same bytes are tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return std::unexpected(last_error());
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // Some file systems report a failed write only on closing.
  if (file.close() != 0) return std::unexpected(last_error());
  return {};
}

}  // namespace pelmor::git
