#pragma once
// The index against the work tree, read the way git reads it: each folder of the index listed
// once and its entries compared by their recorded stat information, folders shared out over
// threads; only a file whose stat information no longer proves it unchanged is hashed (through
// the library, with the filters it applies itself), or left to git when a filter driver would
// clean it. Untracked names are those a folder's listing holds
// beyond the index; the library is asked about ignore rules only where a rule can apply.

#include <git2.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "index_file.h"
#include "library_error.h"

namespace pelmor::git::inprocess {

struct WorkTreeScanSettings {
  std::filesystem::path base;  // the work tree's top folder
  bool untracked = true;       // look for untracked paths at all
  bool trust_ctime = true;     // core.trustctime
  bool file_mode = true;       // core.fileMode: the executable bit counts
  // The repository's info/exclude or an excludes file holds rules, which may ignore any path.
  bool global_ignore_rules = false;
  std::size_t threads = 1;
};

struct WorkTreeScan {
  // Raw path to "deleted", "modified" or "added" (an intent-to-add file). Unmerged paths and
  // submodules that are still folders are left to the caller.
  std::map<std::string, std::string> unstaged;
  // Untracked paths as reported: a file, or a folder holding nothing tracked, once, with "/".
  std::set<std::string> untracked;
  // Raw paths of files whose stat information changed and that a filter driver would clean.
  std::vector<std::string> left_to_git;
};

// `repository` serves this thread; the other threads open handles of their own when they need one.
std::expected<WorkTreeScan, LibraryError> scan_work_tree(git_repository& repository, const IndexFile& index,
                                                         const WorkTreeScanSettings& settings);

// Whether the repository's info/exclude, core.excludesFile (in `config`, the repository's
// configuration) or the user's ignore file holds a rule.
bool has_global_ignore_rules(git_repository& repository, git_config& config);

}  // namespace pelmor::git::inprocess
