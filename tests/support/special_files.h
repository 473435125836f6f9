#pragma once
// Files that are not regular files, put where a test expects one: a FIFO nobody writes to, a
// bound socket, a link to /dev/zero. Reading any of them the ordinary way blocks or never ends.

#include <filesystem>
#include <string>
#include <vector>

#include "file_descriptor.h"

namespace pelmor::test {

// Holds what the special files need while the test runs (the socket's descriptor).
class SpecialFiles {
 public:
  void fifo(const std::filesystem::path& path);
  void socket(const std::filesystem::path& path);
  void link_to_zero(const std::filesystem::path& path);

 private:
  std::vector<support::FileDescriptor> sockets_;
};

}  // namespace pelmor::test
