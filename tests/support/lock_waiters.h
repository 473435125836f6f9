#pragma once
// Whether a process or thread waits for a file's flock, as the kernel tells it: a test sees by it
// that a second holder has asked for a lock and waits, instead of sleeping and looking.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace pelmor::test {

// Whether someone waits for the flock on `path` now: /proc/locks lists each blocked request under
// the lock it waits for, as " -> FLOCK ...", naming the file by device and inode.
inline bool someone_waits_for_the_lock_on(const std::filesystem::path& path) {
  struct stat file{};
  if (::stat(path.c_str(), &file) != 0) return false;
  std::ifstream locks("/proc/locks");
  const std::string inode = ":" + std::to_string(file.st_ino) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.contains(" -> FLOCK ") && line.contains(inode)) return true;
  }
  return false;
}

// Whether someone comes to wait for the flock on `path` within a generous while.
inline bool someone_comes_to_wait_for_the_lock_on(const std::filesystem::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!someone_waits_for_the_lock_on(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace pelmor::test
