/*
 * Reconciles the file lists of a status with its submodules in two passes. The first drops paths
 * at or below a submodule, sparing the submodule's own path where its commit changed on that side
 * of the index; the second gives those changed submodules one entry with a fitting letter and
 * sorts the list. The staged and unstaged lists go through the same steps with different commit
 * pairs.
 */
#include "submodule_file_entries.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>

namespace pelmor::git {

namespace {

// The "/" test keeps neighbours apart: for a submodule "libs/a", "libs/a" and "libs/a/x.c" belong
// to it, "libs/ab" does not.
bool belongs_to(std::string_view path, const std::vector<SubmoduleStatus>& submodules) {
  return std::ranges::any_of(submodules, [path](const SubmoduleStatus& submodule) {
    return path == submodule.path || (path.starts_with(submodule.path) && path.size() > submodule.path.size() &&
                                      path[submodule.path.size()] == '/');
  });
}

std::unordered_set<std::string> kept_gitlinks(const std::vector<SubmoduleStatus>& submodules, bool staged) {
  std::unordered_set<std::string> kept;
  for (const auto& submodule : submodules) {
    const bool changed = staged ? submodule.staged_gitlink : submodule.unstaged_gitlink;
    if (submodule.state != SubmoduleState::conflict && changed) kept.insert(submodule.path);
  }
  return kept;
}

// `kept` is matched by exact path, so "libs/a" can survive while "libs/a/x.c" is dropped.
void drop_entries_inside(std::vector<FileStatusItem>& files, const std::vector<SubmoduleStatus>& submodules,
                         const std::unordered_set<std::string>& kept) {
  std::erase_if(files, [&](const FileStatusItem& item) {
    return belongs_to(item.path, submodules) && !kept.contains(item.path);
  });
}

}  // namespace

void remove_submodule_file_entries(RepoStatus& status) {
  const auto& submodules = status.submodules;
  if (submodules.empty()) return;
  drop_entries_inside(status.changed_files, submodules, kept_gitlinks(submodules, false));
  drop_entries_inside(status.staged_files, submodules, kept_gitlinks(submodules, true));
  normalise_gitlink_entries(status.changed_files, submodules, false);
  normalise_gitlink_entries(status.staged_files, submodules, true);
  // Untracked paths need no kept set: a gitlink change is shown in the two lists above.
  std::erase_if(status.unversioned_files, [&](const std::string& path) { return belongs_to(path, submodules); });
  std::erase_if(status.unversioned_items,
                [&](const UnversionedItem& item) { return belongs_to(item.path, submodules); });
}

void normalise_gitlink_entries(std::vector<FileStatusItem>& files, const std::vector<SubmoduleStatus>& submodules,
                               bool staged) {
  for (const auto& submodule : submodules) {
    if (submodule.state == SubmoduleState::conflict) continue;
    if (!(staged ? submodule.staged_gitlink : submodule.unstaged_gitlink)) continue;
    const auto& older = staged ? submodule.parent_head_commit : submodule.expected_commit;
    const auto& newer = staged ? submodule.expected_commit : submodule.checked_out_commit;
    // With `staged`, a commit in the index but none in HEAD gives "A", the reverse "D", and
    // commits on both sides "M".
    const char* letter = !older && newer ? "A" : older && !newer ? "D" : "M";
    // An entry git already listed is rewritten in place, so the submodule does not appear twice.
    auto entry = std::ranges::find(files, submodule.path, &FileStatusItem::path);
    if (entry == files.end()) {
      files.push_back({.path = submodule.path, .status = letter, .kind = FileEntryKind::submodule});
      continue;
    }
    entry->status = letter;
    entry->kind = FileEntryKind::submodule;
  }
  // New entries were appended at the end, so the order by path has to be restored.
  std::ranges::stable_sort(files, {}, &FileStatusItem::path);
}

}  // namespace pelmor::git
