#pragma once
// The inotify watches of this process as the kernel tells them: whether a folder is still watched
// (a test sees by it that a watch has ended, so that nothing can come from it any more) and whether
// every change the kernel queued has been read, instead of waiting a while for either.

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace pelmor::test {

// /proc/self/fdinfo lists each watch of an inotify descriptor as "inotify wd:.. ino:<hex>
// sdev:<hex> ...", the device in the kernel's own encoding.
inline bool inotify_watches(const std::filesystem::path& folder) {
  struct stat watched{};
  if (::stat(folder.c_str(), &watched) != 0) return false;
  std::ostringstream wanted;
  wanted << std::hex << " ino:" << watched.st_ino
         << " sdev:" << ((::major(watched.st_dev) << 20) | ::minor(watched.st_dev)) << " ";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fdinfo", error)) {
    std::ifstream info(entry.path());
    for (std::string line; std::getline(info, line);) {
      if (line.starts_with("inotify ") && (line + " ").contains(wanted.str())) return true;
    }
  }
  return false;
}

// Whether every inotify descriptor of this process has had all its queued changes read.
inline bool inotify_queues_read() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(entry.path(), unreadable).string() != "anon_inode:inotify") continue;
    int queued = 0;
    if (::ioctl(std::stoi(entry.path().filename().string()), FIONREAD, &queued) == 0 && queued > 0) return false;
  }
  return true;
}

}  // namespace pelmor::test
