/*
 * Creates a FIFO, a listening Unix socket and a symbolic link to /dev/zero for tests, failing the
 * running test when a system call fails.
 */
#include "special_files.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>

namespace pelmor::test {

void SpecialFiles::fifo(const std::filesystem::path& path) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path << ": " << std::strerror(errno);
}

void SpecialFiles::socket(const std::filesystem::path& path) {
  support::FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(fd.is_open()) << std::strerror(errno);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, so that at least one byte of the zeroed sun_path stays behind the copied
  // characters as the terminating null.
  ASSERT_LT(path.native().size(), sizeof address.sun_path) << path;
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
      << path << ": " << std::strerror(errno);
  ASSERT_EQ(::listen(fd.get(), 1), 0);
  // The listening descriptor moves into the member, so it outlives this call.
  sockets_.push_back(std::move(fd));
}

void SpecialFiles::link_to_zero(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_symlink("/dev/zero", path, error);
  ASSERT_FALSE(error) << path << ": " << error.message();
}

}  // namespace pelmor::test
