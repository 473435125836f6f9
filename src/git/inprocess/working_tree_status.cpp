#include "working_tree_status.h"

#include <git2.h>

#include <algorithm>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "git/cli/cli_git_handler.h"
#include "git/cli/status.h"
#include "git/cli/submodule_file_entries.h"
#include "git/cli/submodule_status.h"
#include "line_counts.h"
#include "operation_state.h"
#include "repository.h"
#include "support/utf8_decoder.h"

namespace pelmor::git::inprocess {

namespace fs = std::filesystem;

namespace {

// Which untracked paths the walk reports, as status.showUntrackedFiles says.
enum class UntrackedMode { none, folders, files };

UntrackedMode untracked_mode(git_repository& repository) {
  auto snapshot = config_snapshot(repository);
  if (!snapshot) return UntrackedMode::folders;
  const auto mode = config_string(**snapshot, "status.showUntrackedFiles");
  if (mode == "no") return UntrackedMode::none;
  if (mode == "all") return UntrackedMode::files;
  return UntrackedMode::folders;
}

// What the walk of HEAD against the index collects.
struct StagedWalk {
  std::map<std::string, std::string> staged;  // path to status word, sorted bytewise
  bool gitlinks = false;                      // HEAD records a submodule commit the index does not
};

// What the walk of the index against the work tree collects.
struct Walk {
  std::map<std::string, std::string> unstaged;  // path to status word, sorted bytewise
  std::set<std::string> untracked;
  std::unordered_set<std::string> dirty_submodules;
  std::vector<ConflictFileItem> conflicts;
};

// What a pass over the index finds besides its paths.
struct IndexFacts {
  // Paths added with `git add --intent-to-add`: the library lists them as staged additions, git
  // as additions of the work tree only.
  std::unordered_set<std::string> intent_to_add;
  // The submodules the index records (path and commit), unmerged ones left out.
  std::vector<std::pair<std::string, git_oid>> submodules;
  bool gitlinks = false;  // a submodule commit is recorded, merged or not
};

// The folder to test an untracked path against, and the index that says what is tracked.
struct UntrackedContext {
  const fs::path& base;
  git_index& index;
};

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

// An untracked path (as the repository's bytes) as reported: the highest folder on its way that
// holds nothing tracked, written with a trailing "/", so one entry stands for a whole untracked
// tree.
std::string reported_untracked_path(const UntrackedContext& context, const std::string& path) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) pieces.push_back(std::string_view(path).substr(start, end - start));
    start = end + 1;
  }
  if (pieces.size() < 2) {
    if (!path.ends_with('/') && is_folder(context.base / path)) return path + "/";
    return path;
  }
  std::string prefix;
  for (std::size_t count = 1; count < pieces.size(); ++count) {
    if (count > 1) prefix += '/';
    prefix += pieces[count - 1];
    if (!is_tracked(context.index, prefix) && is_folder(context.base / prefix)) return prefix + "/";
  }
  return path;
}

std::string_view conflict_type(const git_index_entry* ancestor, const git_index_entry* ours,
                               const git_index_entry* theirs) {
  if (ancestor && !ours && !theirs) return "both_deleted";
  if (!ancestor && ours && !theirs) return "added_by_us";
  if (ancestor && ours && !theirs) return "deleted_by_them";
  if (!ancestor && !ours && theirs) return "added_by_them";
  if (ancestor && !ours && theirs) return "deleted_by_us";
  if (!ancestor && ours && theirs) return "both_added";
  return "both_modified";
}

// The unmerged paths of the index; each also counts as modified in the work tree.
std::expected<void, LibraryError> collect_conflicts(git_index& index, Walk& walk) {
  if (!git_index_has_conflicts(&index)) return {};
  git_index_conflict_iterator* created = nullptr;
  if (const int code = git_index_conflict_iterator_new(&created, &index); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  const IndexConflictIteratorPtr iterator(created);
  const git_index_entry* ancestor = nullptr;
  const git_index_entry* ours = nullptr;
  const git_index_entry* theirs = nullptr;
  int code = 0;
  while ((code = git_index_conflict_next(&ancestor, &ours, &theirs, iterator.get())) == 0) {
    const git_index_entry* any = ancestor ? ancestor : ours ? ours : theirs;
    std::string path = support::decode_utf8_lossy(any->path);
    walk.conflicts.push_back({.path = path, .conflict_type = std::string(conflict_type(ancestor, ours, theirs))});
    walk.unstaged.insert_or_assign(std::move(path), "modified");
  }
  if (code != GIT_ITEROVER) return std::unexpected(last_library_error(code));
  std::ranges::stable_sort(walk.conflicts, std::ranges::less{}, &ConflictFileItem::path);
  return {};
}

IndexFacts scan_index(git_index& index) {
  IndexFacts facts;
  const std::size_t count = git_index_entrycount(&index);
  for (std::size_t position = 0; position < count; ++position) {
    const git_index_entry* entry = git_index_get_byindex(&index, position);
    if (entry == nullptr) continue;
    if ((entry->flags_extended & GIT_INDEX_ENTRY_INTENT_TO_ADD) != 0) facts.intent_to_add.insert(entry->path);
    if (entry->mode != GIT_FILEMODE_COMMIT) continue;
    facts.gitlinks = true;
    if (GIT_INDEX_ENTRY_STAGE(entry) == 0) facts.submodules.emplace_back(entry->path, entry->id);
  }
  return facts;
}

std::expected<IndexPtr, LibraryError> read_index(git_repository& repository) {
  git_index* opened = nullptr;
  if (const int code = git_repository_index(&opened, &repository); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  return IndexPtr(opened);
}

// HEAD's tree, or none while HEAD has no commit yet.
std::expected<TreePtr, LibraryError> head_tree(git_repository& repository) {
  git_oid head{};
  if (const int code = git_reference_name_to_id(&head, &repository, "HEAD"); code < 0) {
    if (code == GIT_ENOTFOUND || code == GIT_EUNBORNBRANCH) return TreePtr();
    return std::unexpected(last_library_error(code));
  }
  git_object* commit = nullptr;
  if (const int code = git_object_lookup(&commit, &repository, &head, GIT_OBJECT_ANY); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  const ObjectPtr owned_commit(commit);
  git_object* tree = nullptr;
  if (const int code = git_object_peel(&tree, commit, GIT_OBJECT_TREE); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  return TreePtr(reinterpret_cast<git_tree*>(tree));
}

std::string delta_path(const git_diff_delta& delta) {
  const char* path = delta.new_file.path != nullptr ? delta.new_file.path : delta.old_file.path;
  return support::decode_utf8_lossy(path);
}

// HEAD against the index, renames detected, on a repository handle of its own (a handle serves
// one thread at a time), so that it runs beside the walk of the work tree. Starts the staged line
// counts as soon as it has found a change.
std::expected<StagedWalk, LibraryError> walk_staged(const fs::path& base, BackgroundLineCounts& counts) {
  git_repository* reopened = nullptr;
  if (const int code = git_repository_open_ext(&reopened, base.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr);
      code < 0) {
    return std::unexpected(last_library_error(code));
  }
  const RepositoryPtr owned_repository(reopened);
  git_repository& repository = *reopened;
  auto index = read_index(repository);
  if (!index) return std::unexpected(std::move(index.error()));
  const IndexFacts facts = scan_index(**index);
  auto tree = head_tree(repository);
  if (!tree) return std::unexpected(std::move(tree.error()));
  git_diff_options options = GIT_DIFF_OPTIONS_INIT;
  options.flags = GIT_DIFF_INCLUDE_TYPECHANGE;
  options.ignore_submodules = GIT_SUBMODULE_IGNORE_NONE;
  git_diff* created = nullptr;
  if (const int code = git_diff_tree_to_index(&created, &repository, tree->get(), index->get(), &options); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  const DiffPtr diff(created);
  git_diff_find_options find = GIT_DIFF_FIND_OPTIONS_INIT;
  find.flags = GIT_DIFF_FIND_RENAMES;
  if (const int code = git_diff_find_similar(diff.get(), &find); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  StagedWalk walk;
  const std::size_t count = git_diff_num_deltas(diff.get());
  for (std::size_t position = 0; position < count; ++position) {
    const git_diff_delta& delta = *git_diff_get_delta(diff.get(), position);
    if (delta.old_file.mode == GIT_FILEMODE_COMMIT) walk.gitlinks = true;
    std::string path = delta_path(delta);
    const char* word = nullptr;
    switch (delta.status) {
      case GIT_DELTA_ADDED:
        if (!facts.intent_to_add.contains(delta.new_file.path)) word = "added";
        break;
      case GIT_DELTA_DELETED:
        word = "deleted";
        break;
      case GIT_DELTA_MODIFIED:
      case GIT_DELTA_TYPECHANGE:
        word = "modified";
        break;
      case GIT_DELTA_RENAMED:
        word = "renamed";
        break;
      case GIT_DELTA_COPIED:
        word = "added";
        break;
      default:  // unmerged paths are listed from the index's conflicts
        break;
    }
    if (word != nullptr) walk.staged.insert_or_assign(std::move(path), word);
  }
  if (!walk.staged.empty()) counts.start();
  return walk;
}

// Whether the diff that `make_diff` creates has any entry; absent when it cannot be made.
template <class MakeDiff>
std::optional<bool> any_difference(MakeDiff make_diff) {
  git_diff* created = nullptr;
  if (make_diff(&created) < 0) return std::nullopt;
  const DiffPtr diff(created);
  return git_diff_num_deltas(diff.get()) > 0;
}

// What changed in the submodule checked out at `folder`: another commit than the recorded one,
// and changes of its own (staged, unstaged or untracked). Nothing for a submodule that is not
// checked out.
struct SubmoduleChange {
  bool moved = false;
  bool dirty = false;
};

std::optional<SubmoduleChange> examine_submodule(const fs::path& folder, const git_oid& recorded) {
  git_repository* opened = nullptr;
  if (git_repository_open_ext(&opened, folder.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) < 0) return std::nullopt;
  const RepositoryPtr submodule(opened);
  SubmoduleChange change;
  git_oid head{};
  if (git_reference_name_to_id(&head, opened, "HEAD") == 0) change.moved = !git_oid_equal(&head, &recorded);
  auto index = read_index(*opened);
  if (!index) return change;
  auto tree = head_tree(*opened);
  // Its own submodules count as they are recorded: the walk does not descend into them.
  git_diff_options options = GIT_DIFF_OPTIONS_INIT;
  options.ignore_submodules = GIT_SUBMODULE_IGNORE_ALL;
  const auto staged = tree ? any_difference([&](git_diff** diff) {
    return git_diff_tree_to_index(diff, opened, tree->get(), index->get(), &options);
  })
                           : std::nullopt;
  options.flags = GIT_DIFF_INCLUDE_UNTRACKED;
  const auto unstaged =
      any_difference([&](git_diff** diff) { return git_diff_index_to_workdir(diff, opened, index->get(), &options); });
  change.dirty = staged.value_or(false) || unstaged.value_or(false);
  return change;
}

// Starts the work tree's line counts at the first change of the work tree the walk finds, so
// that git counts while the library walks on.
int start_counts_on_change(const git_diff*, const git_diff_delta* delta, const char*, void* payload) {
  if (delta->status != GIT_DELTA_UNTRACKED && delta->status != GIT_DELTA_IGNORED) {
    static_cast<BackgroundLineCounts*>(payload)->start();
  }
  return 0;
}

// The index against the work tree, untracked paths as status.showUntrackedFiles says. Submodules
// are examined here rather than by the library, whose own submodule reading leaks memory on every
// call in this version (its configuration matching keeps the match data of each miss).
std::expected<void, LibraryError> walk_unstaged(git_repository& repository, git_index& index, const fs::path& base,
                                                const IndexFacts& facts, BackgroundLineCounts& counts, Walk& walk) {
  const std::unordered_set<std::string>& intent_to_add = facts.intent_to_add;
  git_diff_options options = GIT_DIFF_OPTIONS_INIT;
  options.flags = GIT_DIFF_INCLUDE_TYPECHANGE;
  switch (untracked_mode(repository)) {
    case UntrackedMode::none:
      break;
    case UntrackedMode::folders:
      options.flags |= GIT_DIFF_INCLUDE_UNTRACKED;
      break;
    case UntrackedMode::files:
      options.flags |= GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS;
      break;
  }
  options.ignore_submodules = GIT_SUBMODULE_IGNORE_ALL;
  options.notify_cb = start_counts_on_change;
  options.payload = &counts;
  git_diff* created = nullptr;
  if (const int code = git_diff_index_to_workdir(&created, &repository, &index, &options); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  const DiffPtr diff(created);
  const UntrackedContext untracked{.base = base, .index = index};
  const std::size_t count = git_diff_num_deltas(diff.get());
  for (std::size_t position = 0; position < count; ++position) {
    const git_diff_delta& delta = *git_diff_get_delta(diff.get(), position);
    std::string path = delta_path(delta);
    const char* word = nullptr;
    switch (delta.status) {
      case GIT_DELTA_UNTRACKED:
        walk.untracked.insert(support::decode_utf8_lossy(reported_untracked_path(untracked, delta.new_file.path)));
        break;
      case GIT_DELTA_DELETED:
        word = "deleted";
        break;
      case GIT_DELTA_MODIFIED:
        word = intent_to_add.contains(delta.new_file.path) ? "added" : "modified";
        break;
      case GIT_DELTA_TYPECHANGE:
      case GIT_DELTA_CONFLICTED:
        word = "modified";
        break;
      case GIT_DELTA_ADDED:
      case GIT_DELTA_COPIED:
        word = "added";
        break;
      case GIT_DELTA_RENAMED:
        word = "renamed";
        break;
      default:
        break;
    }
    if (word != nullptr) walk.unstaged.insert_or_assign(std::move(path), word);
  }
  for (const auto& [raw_path, recorded] : facts.submodules) {
    std::string path = support::decode_utf8_lossy(raw_path);
    if (walk.unstaged.contains(path)) continue;  // gone, or no longer a folder
    const auto change = examine_submodule(base / raw_path, recorded);
    if (!change || (!change->moved && !change->dirty)) continue;
    if (change->dirty) walk.dirty_submodules.insert(path);
    walk.unstaged.insert_or_assign(std::move(path), "modified");
    counts.start();
  }
  // An intent-to-add file whose content is still empty differs from nothing in the index.
  for (const auto& path : intent_to_add) {
    const std::string text = support::decode_utf8_lossy(path);
    if (!walk.unstaged.contains(text)) walk.unstaged.emplace(text, "added");
  }
  return {};
}

std::vector<FileStatusItem> file_items(const std::map<std::string, std::string>& words, const LineCounts& counts) {
  std::vector<FileStatusItem> items;
  items.reserve(words.size());
  for (const auto& [path, word] : words) {
    FileStatusItem item{.path = path, .status = word};
    if (const auto found = counts.find(path); found != counts.end()) {
      item.additions = found->second.first;
      item.deletions = found->second.second;
    }
    items.push_back(std::move(item));
  }
  return items;
}

// The current branch, or "detached@" and seven digits of HEAD's commit; null when HEAD cannot be
// read.
void fill_branch(RepoStatus& status, git_repository& repository) {
  git_reference* found = nullptr;
  if (git_reference_lookup(&found, &repository, "HEAD") < 0) return;
  const ReferencePtr head(found);
  if (git_reference_type(head.get()) == GIT_REFERENCE_SYMBOLIC) {
    const char* target = git_reference_symbolic_target(head.get());
    if (target != nullptr)
      status.current_branch = std::string(short_reference_name(support::decode_utf8_lossy(target)));
    return;
  }
  status.detached_head = true;
  if (const git_oid* id = git_reference_target(head.get()))
    status.current_branch = "detached@" + oid_text(*id).substr(0, 7);
}

}  // namespace

std::expected<RepoStatus, LibraryError> collect_repo_status_with_gix(git_repository& repository) {
  const fs::path base = base_folder(repository);
  BackgroundLineCounts staged_counts(base, true);
  BackgroundLineCounts unstaged_counts(base, false);
  auto staged_walk = std::async(std::launch::async, [&] { return walk_staged(base, staged_counts); });

  auto index = read_index(repository);
  if (!index) return std::unexpected(std::move(index.error()));
  const IndexFacts facts = scan_index(**index);
  Walk walk;
  if (auto conflicts = collect_conflicts(**index, walk); !conflicts)
    return std::unexpected(std::move(conflicts.error()));
  if (auto unstaged = walk_unstaged(repository, **index, base, facts, unstaged_counts, walk); !unstaged) {
    return std::unexpected(std::move(unstaged.error()));
  }
  if (!walk.unstaged.empty()) unstaged_counts.start();
  auto staged = staged_walk.get();
  if (!staged) return std::unexpected(std::move(staged.error()));

  RepoStatus status;
  const int shallow = git_repository_is_shallow(&repository);
  if (shallow < 0) return std::unexpected(last_library_error(shallow));
  status.shallow = shallow == 1;
  status.unversioned_files.assign(walk.untracked.begin(), walk.untracked.end());
  fill_operation_state(status, git_directory(repository), std::move(walk.conflicts));
  // The submodule rows cost two listings of every file; without a submodule anywhere there are none.
  std::error_code ignored;
  if (facts.gitlinks || staged->gitlinks || fs::exists(base / ".gitmodules", ignored)) {
    status.submodules = collect_submodules_for_status(base, std::move(walk.dirty_submodules));
  }
  fill_branch(status, repository);
  status.unversioned_items = refresh_unversioned_items(base, status.unversioned_files);
  status.changed_files = file_items(walk.unstaged, unstaged_counts.take());
  status.staged_files = file_items(staged->staged, staged_counts.take());
  remove_submodule_file_entries(status);
  return status;
}

std::expected<RepoStatus, GitError> get_repo_status(const RepoRequest& request) {
  if (auto repository = discover_repository(request.repo_path)) {
    if (auto status = collect_repo_status_with_gix(**repository)) return std::move(*status);
  }
  return CliGitHandler().get_repo_status(request);
}

}  // namespace pelmor::git::inprocess
