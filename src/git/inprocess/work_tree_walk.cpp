#include "work_tree_walk.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>

#include "changed_line_counts.h"
#include "library_handles.h"
#include "support/utf8_decoder.h"

namespace pelmor::git::inprocess {

namespace fs = std::filesystem;

namespace {

bool is_folder(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

// Whether the index holds `path` or anything below it, found by binary search in the sorted
// index instead of a set of every tracked folder.
bool is_tracked(git_index& index, const std::string& path) {
  if (git_index_get_bypath(&index, path.c_str(), 0) != nullptr) return true;
  return git_index_find_prefix(nullptr, &index, (path + "/").c_str()) == 0;
}

// The status word of a change of the work tree; none for what is not listed.
const char* unstaged_word(const git_diff_delta& delta, const std::unordered_set<std::string>& intent_to_add) {
  switch (delta.status) {
    case GIT_DELTA_DELETED:
      return "deleted";
    case GIT_DELTA_MODIFIED:
      return intent_to_add.contains(delta.new_file.path) ? "added" : "modified";
    case GIT_DELTA_TYPECHANGE:
    case GIT_DELTA_CONFLICTED:
      return "modified";
    case GIT_DELTA_ADDED:
    case GIT_DELTA_COPIED:
      return "added";
    case GIT_DELTA_RENAMED:
      return "renamed";
    default:
      return nullptr;
  }
}

}  // namespace

std::string reported_untracked_path(const fs::path& base, git_index& index, const std::string& path) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) pieces.push_back(std::string_view(path).substr(start, end - start));
    start = end + 1;
  }
  if (pieces.size() < 2) {
    if (!path.ends_with('/') && is_folder(base / path)) return path + "/";
    return path;
  }
  std::string prefix;
  for (std::size_t count = 1; count < pieces.size(); ++count) {
    if (count > 1) prefix += '/';
    prefix += pieces[count - 1];
    if (!is_tracked(index, prefix) && is_folder(base / prefix)) return prefix + "/";
  }
  return path;
}

std::expected<WorkTreeShare, LibraryError> walk_work_tree_share(git_repository& repository, git_index& index,
                                                                const std::vector<std::string>& names,
                                                                const WorkTreeWalkSettings& settings) {
  git_diff_options options = GIT_DIFF_OPTIONS_INIT;
  // Submodules are examined by the caller rather than by the library, whose own submodule reading
  // leaks memory on every call in this version (its configuration matching keeps the match data of
  // each miss). Nothing here reads the binary flag of a file.
  options.flags = GIT_DIFF_INCLUDE_TYPECHANGE | GIT_DIFF_SKIP_BINARY_CHECK | settings.untracked_flags;
  options.ignore_submodules = GIT_SUBMODULE_IGNORE_ALL;
  std::vector<char*> pathlist;
  if (!names.empty()) {
    // Literal names: a folder's name takes in everything below it.
    options.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
    for (const auto& name : names) pathlist.push_back(const_cast<char*>(name.c_str()));
    options.pathspec = {pathlist.data(), pathlist.size()};
  }
  git_diff* created = nullptr;
  if (const int code = git_diff_index_to_workdir(&created, &repository, &index, &options); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  const DiffPtr diff(created);
  WorkTreeShare share;
  const std::size_t count = git_diff_num_deltas(diff.get());
  for (std::size_t position = 0; position < count; ++position) {
    const git_diff_delta& delta = *git_diff_get_delta(diff.get(), position);
    if (delta.status == GIT_DELTA_UNTRACKED) {
      share.untracked.insert(
          support::decode_utf8_lossy(reported_untracked_path(settings.base, index, delta.new_file.path)));
      continue;
    }
    const char* word = unstaged_word(delta, settings.intent_to_add);
    if (word == nullptr) continue;
    const char* raw = delta.new_file.path != nullptr ? delta.new_file.path : delta.old_file.path;
    share.unstaged.insert_or_assign(support::decode_utf8_lossy(raw), word);
    share.changed.emplace_back(raw);
  }
  if (settings.count_lines && !share.changed.empty()) {
    share.counts = count_changed_lines(settings.base, index, share.changed);
  }
  return share;
}

}  // namespace pelmor::git::inprocess
