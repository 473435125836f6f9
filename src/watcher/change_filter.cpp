/*
 * Judges changes by the text of their paths alone, without touching the disk, so a file that is
 * already gone is sorted like one that exists.
 */
#include "watcher/change_filter.h"

#include <string>
#include <string_view>

#include "support/utf8_decoder.h"

namespace pelmor::watcher {

namespace fs = std::filesystem;

namespace {

bool is_lock_file(const fs::path& path) {
  const std::string name = path.filename().native();
  return support::is_valid_utf8(name) && std::string_view(name).ends_with(".lock");
}

bool has_git_objects_components(const fs::path& path) {
  bool after_git = false;
  for (const auto& component : path) {
    if (after_git && component == "objects") return true;
    // Holds for one component only: "/r/.git/objects/ab" matches, "/r/.git/logs/objects" does not.
    after_git = component == ".git";
  }
  return false;
}

bool is_in_object_store_of(const fs::path& path, const fs::path& git_directory) {
  auto component = path.begin();
  for (const auto& top : git_directory) {
    if (top.empty()) continue;  // the empty last component of a path ending in '/'
    // Both paths advance in step: under "/w/g", "/w/g/objects/1a" leaves "objects" to be tested,
    // while "/w/g" itself runs out and does not match.
    if (component == path.end() || *component != top) return false;
    ++component;
  }
  return component != path.end() && *component == "objects";
}

}  // namespace

bool is_noise_path(const fs::path& path, const fs::path& git_directory) {
  return is_lock_file(path) || has_git_objects_components(path) || is_in_object_store_of(path, git_directory);
}

bool is_relevant_change(const WatchEvent& event, const fs::path& git_directory) {
  // Overflow is tested first because such an event is reported without a path.
  return event.overflowed || !is_noise_path(event.path, git_directory);
}

}  // namespace pelmor::watcher
