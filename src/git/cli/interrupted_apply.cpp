/*
 * Compares two git status listings, from before and after a patch was cut short, and words the
 * difference as counts and restore commands. Each listing becomes a map from path to state, and a
 * path with the same state in both is left out. The rest are sorted into changed, deleted and
 * created, which decide the commands suggested. No git is run here: the result is text for the
 * user to act on.
 */
#include "interrupted_apply.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <map>
#include <vector>

#include "git/porcelain_output.h"

namespace pelmor::git {

namespace {

// Each path of a status listing with its two-letter state; a rename's source is skipped.
std::map<std::string, std::string, std::less<>> states(std::string_view listing) {
  std::map<std::string, std::string, std::less<>> found;
  bool source_next = false;
  for (const std::string_view record : nul_records(listing)) {
    if (source_next) {
      source_next = false;
      continue;
    }
    // A record is two state letters, a blank and the path, so fewer than four bytes hold no path.
    if (record.size() < 4) continue;
    found.emplace(std::string(record.substr(3)), std::string(record.substr(0, 2)));
    // With -z a rename or copy is followed by a record that holds only its source: after "R
    // new.txt" comes "old.txt", which would otherwise be cut up as a state and a path.
    source_next = record[0] == 'R' || record[0] == 'C';
  }
  return found;
}

// Enough paths to name in a sentence; beyond them the command takes the whole tree or is told.
constexpr std::size_t named_paths = 10;

std::string quoted(const std::vector<std::string>& paths) {
  std::vector<std::string> shown;
  for (const std::string& path : paths) shown.push_back(fmt::format("'{}'", path));
  return fmt::format("{}", fmt::join(shown, " "));
}

}  // namespace

std::string interrupted_apply_report(std::string_view before, std::string_view after, bool three_way) {
  const auto was = states(before);
  std::vector<std::string> changed;
  std::vector<std::string> deleted;
  std::vector<std::string> created;
  bool had_tracked_changes = false;
  for (const auto& [path, state] : was) had_tracked_changes = had_tracked_changes || state != "??";
  for (const auto& [path, state] : states(after)) {
    if (const auto old = was.find(path); old != was.end() && old->second == state) continue;
    // 'A' in the first column is a new file already added to the index. It is tested before 'D',
    // so a file that is new in the index counts as created whatever its second letter is.
    if (state == "??" || state[0] == 'A') {
      created.push_back(path);
    } else if (state.find('D') != std::string::npos) {
      deleted.push_back(path);
    } else {
      changed.push_back(path);
    }
  }
  std::string report =
      fmt::format("The patch was applied only in part: {} file(s) changed, {} deleted and {} new since it began.",
                  changed.size(), deleted.size(), created.size());
  if (changed.empty() && deleted.empty() && created.empty()) return report;
  if (three_way) {
    // A three-way import begins from no tracked changes, so the tree and index of HEAD are what was.
    return report +
           "\nTo bring the files back as they were: git reset --hard (remove .git/index.lock first if git "
           "left it).";
  }
  std::vector<std::string> tracked = changed;
  tracked.insert(tracked.end(), deleted.begin(), deleted.end());
  if (!tracked.empty()) {
    // With no tracked change beforehand, restoring the whole tree overwrites no earlier edit.
    // Otherwise only the listed paths may be named, as "." would also discard the user's own
    // changes.
    if (!had_tracked_changes) {
      // The limit applies to changed and deleted files together: 7 changed and 3 deleted are still
      // named, one more gives the general wording.
      report += "\nTo bring back the changed and deleted files: git restore -- .";
    } else if (tracked.size() <= named_paths) {
      report += "\nTo bring back the changed and deleted files: git restore -- " + quoted(tracked);
    } else {
      report +=
          "\nTo bring back the changed and deleted files: git restore -- <file> for each file that git status lists "
          "and that held no change of yours before.";
    }
  }
  if (!created.empty()) {
    // New files are counted against the limit on their own, so they may be named while the tracked
    // ones are not.
    report += created.size() <= named_paths
                  ? "\nTo remove the new files: git clean -f -- " + quoted(created)
                  : "\nTo remove the new files: git clean -f -- <file> for each untracked file the patch added.";
  }
  return report;
}

}  // namespace pelmor::git
