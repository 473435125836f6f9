#pragma once
// What the local copy tests share: trees compared by the names, types, modes and contents (or link
// targets) of everything in them, the staging folders left beside a destination, and a fault plan
// of the copy's file-system calls held for one scope.

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "file_text.h"
#include "git/local_copy/file_system.h"

namespace pelmor::test {

// Every entry below `root` (links not followed): "d <mode>", "f <mode> <content>", "l <target>" or
// "s <mode>" for anything else,
// with its inode when `with_inodes` is set. The top-level ".git" is left out when `skip_git`.
inline std::map<std::string, std::string> tree_of(const std::filesystem::path& root, bool skip_git = false,
                                                  bool with_inodes = false) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  std::error_code error;
  if (!fs::exists(fs::symlink_status(root, error))) return tree;
  for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const fs::path relative = it->path().lexically_relative(root);
    if (skip_git && *relative.begin() == ".git") {
      if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
      continue;
    }
    struct stat status{};
    ::lstat(it->path().c_str(), &status);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", status.st_mode & 07777);
    std::string row;
    if (S_ISLNK(status.st_mode)) {
      row = "l " + fs::read_symlink(it->path()).string();
    } else if (S_ISDIR(status.st_mode)) {
      row = std::string("d ") + mode;
    } else if (S_ISREG(status.st_mode)) {
      row = std::string("f ") + mode + " " + read_text(it->path());
    } else {
      row = std::string("s ") + mode;  // a pipe, socket or device: never opened
    }
    if (with_inodes) row += " #" + std::to_string(status.st_ino);
    tree[relative.string()] = row;
  }
  return tree;
}

// The staging folders in `folder`.
inline std::vector<std::filesystem::path> staging_folders_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename().string().starts_with(".pelmor-local-copy-")) found.push_back(entry.path());
  }
  return found;
}

// The fault plan of the copy's file-system calls for one scope.
class ScopedFaultPlan {
 public:
  explicit ScopedFaultPlan(git::local_copy::copy_fs::FaultPlan plan) {
    git::local_copy::copy_fs::set_fault_plan(std::move(plan));
  }
  ~ScopedFaultPlan() { git::local_copy::copy_fs::clear_fault_plan(); }
  ScopedFaultPlan(const ScopedFaultPlan&) = delete;
  ScopedFaultPlan& operator=(const ScopedFaultPlan&) = delete;
};

}  // namespace pelmor::test
