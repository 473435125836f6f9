#include "file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "support/file_descriptor.h"

namespace pelmor::git {

namespace {

using support::FileDescriptor;

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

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
