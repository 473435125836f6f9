/*
 * Walks a relative path by opening each name from the folder before it, holding one descriptor at
 * a time.
 */
#include "folder_below.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace pelmor::support {

FileDescriptor open_folder_below(int top, std::string_view relative) {
  // A duplicate, so that the caller's `top` stays open when `current` moves on.
  FileDescriptor current(::fcntl(top, F_DUPFD_CLOEXEC, 0));
  for (std::size_t start = 0; start < relative.size() && current.is_open();) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    const std::string name(relative.substr(start, end - start));
    const int opened = ::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // reset closes the parent folder, which may change the errno that the caller reads.
    const int error = errno;
    current.reset(opened);
    errno = error;
    // For "a/b", `end` is 1 and then 3, so `start` goes 0, 2, 4 and the loop ends.
    start = end + 1;
  }
  return current;
}

DirectoryListing list_open_folder(int folder) {
  // fdopendir takes its descriptor over and closedir closes it, so it gets a copy.
  const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  DirectoryListing listing(::fdopendir(copy));
  if (!listing) {
    const int error = errno;
    ::close(copy);
    errno = error;
  }
  return listing;
}

}  // namespace pelmor::support
