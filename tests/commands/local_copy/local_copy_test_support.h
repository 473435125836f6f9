#pragma once
// What the local copy tests share: the command reached through the real registry, trees compared
// by the names, types, modes and contents (or link targets) of everything in them, and the
// staging folders left beside a destination.

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_harness.h"
#include "commands/clone_commands.h"
#include "commands/local_copy/file_system.h"
#include "commands/local_copy/local_copy_commands.h"
#include "git/service/git_service.h"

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
      row = std::string("f ") + mode + " " + read_file_text(it->path());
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
  explicit ScopedFaultPlan(commands::copy_fs::FaultPlan plan) { commands::copy_fs::set_fault_plan(std::move(plan)); }
  ~ScopedFaultPlan() { commands::copy_fs::clear_fault_plan(); }
  ScopedFaultPlan(const ScopedFaultPlan&) = delete;
  ScopedFaultPlan& operator=(const ScopedFaultPlan&) = delete;
};

class LocalCopyHarness {
 public:
  explicit LocalCopyHarness(GitFixture& fixture) : harness(fixture) {
    harness.state.manage(flag);
    harness.state.manage(slot);
    commands::register_local_copy_commands(harness.registry);
    commands::register_clone_commands(harness.registry);
    harness.app_state->settings()->set_enable_local_copy(true);
  }

  nlohmann::json payload(const std::string& source, const std::string& destination, std::string_view copy_mode,
                         std::string_view destination_mode = "dropOnTop",
                         std::optional<std::string> branch = std::nullopt) {
    nlohmann::json request = {{"source", source},
                              {"destination", destination},
                              {"copyMode", copy_mode},
                              {"destinationMode", destination_mode}};
    if (branch) request["branch"] = *branch;
    return {{"request", request}, {"onProgress", "__CHANNEL__:" + std::to_string(++channel_)}};
  }

  Answer copy(const std::filesystem::path& source, const std::filesystem::path& destination, std::string_view copy_mode,
              std::string_view destination_mode = "dropOnTop", std::optional<std::string> branch = std::nullopt) {
    return harness.call("local_copy_repo",
                        payload(source.string(), destination.string(), copy_mode, destination_mode, branch));
  }

  // The records of the last call's channel.
  std::vector<nlohmann::json> records() {
    std::vector<nlohmann::json> parsed;
    for (const std::string& frame : harness.frames(channel_)) parsed.push_back(nlohmann::json::parse(frame));
    return parsed;
  }
  // Its phases, in order.
  std::vector<std::string> phases() {
    std::vector<std::string> names;
    for (const auto& record : records()) {
      if (record.at("kind") == "phase") names.push_back(record.at("phase"));
    }
    return names;
  }

  CommandHarness harness;
  std::shared_ptr<git::CloneCancelFlag> flag = std::make_shared<git::CloneCancelFlag>();
  std::shared_ptr<git::LocalCopyOperation> slot = std::make_shared<git::LocalCopyOperation>();

 private:
  std::uint64_t channel_ = 0;
};

// A LocalCopyError's JSON text.
inline std::string copy_error(std::string_view code, std::optional<std::string> path = std::nullopt,
                              std::optional<std::string> detail = std::nullopt) {
  nlohmann::ordered_json error = {{"code", code}, {"path", nullptr}, {"detail", nullptr}};
  if (path) error["path"] = *path;
  if (detail) error["detail"] = *detail;
  return error.dump();
}

}  // namespace pelmor::test
