#include "working_tree_status.h"

#include <git2.h>

#include <algorithm>
#include <future>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "git/cli/cli_git_handler.h"
#include "git/cli/status.h"
#include "git/cli/submodule_file_entries.h"
#include "git/cli/submodule_status.h"
#include "changed_line_counts.h"
#include "line_counts.h"
#include "operation_state.h"
#include "repository.h"
#include "support/utf8_decoder.h"
#include "work_tree_shares.h"
#include "work_tree_walk.h"

namespace pelmor::git::inprocess {

namespace fs = std::filesystem;

namespace {

// The untracked paths the walk reports, as status.showUntrackedFiles says: none ("no"), each
// file ("all"), or an untracked folder as one entry.
unsigned int untracked_flags(git_repository& repository) {
  auto snapshot = config_snapshot(repository);
  const auto mode = snapshot ? config_string(**snapshot, "status.showUntrackedFiles") : std::nullopt;
  if (mode == "no") return 0;
  if (mode == "all") return GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS;
  return GIT_DIFF_INCLUDE_UNTRACKED;
}

// What the walk of HEAD against the index collects.
struct StagedWalk {
  std::map<std::string, std::string> staged;  // path to status word, sorted bytewise
  bool gitlinks = false;                      // HEAD records a submodule commit the index does not
  // The share of the work tree walked on the same thread and repository handle afterwards.
  std::expected<WorkTreeShare, LibraryError> share = WorkTreeShare{};
};

// A share of the work tree's walk handed from one thread to another.
struct ShareOrder {
  WorkTreeWalkSettings settings;
  std::vector<std::string> names;
};
using ShareOrderFuture = std::shared_future<std::optional<ShareOrder>>;

// Hands at most one share to the thread of the staged walk, which waits for it.
class ShareHandOver {
 public:
  // Tells the thread that no share comes unless one was handed by the time it goes, so that the
  // thread never waits in vain; made after the thread starts, it goes before the thread is waited
  // for.
  struct Closer {
    ShareHandOver& hand_over;
    ~Closer() { hand_over.give(std::nullopt); }
  };

  ShareHandOver() : future_(promise_.get_future().share()) {}
  ShareHandOver(const ShareHandOver&) = delete;
  ShareHandOver& operator=(const ShareHandOver&) = delete;
  ShareOrderFuture future() const { return future_; }
  void give(std::optional<ShareOrder> order) {
    if (given_) return;
    given_ = true;
    promise_.set_value(std::move(order));
  }

 private:
  std::promise<std::optional<ShareOrder>> promise_;
  ShareOrderFuture future_;
  bool given_ = false;
};

// What the walk of the index against the work tree collects.
struct Walk {
  std::map<std::string, std::string> unstaged;  // path to status word, sorted bytewise
  std::set<std::string> untracked;
  std::unordered_set<std::string> dirty_submodules;
  std::vector<ConflictFileItem> conflicts;
  // Unstaged paths (as the index holds them) listed besides the walk's own finds.
  std::vector<std::string> listed_besides;
  LineCounts counts;
  bool counted = false;  // `counts` covers every path of `unstaged`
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
    walk.listed_besides.emplace_back(any->path);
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
// one thread at a time), so that it runs beside the walk of the work tree; then the share of that
// walk it is handed, if any. Starts the staged line counts as soon as it has found a change.
std::expected<StagedWalk, LibraryError> walk_staged(const fs::path& base, BackgroundLineCounts& counts,
                                                   const ShareOrderFuture& order) {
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
  if (const auto& share = order.get()) walk.share = walk_work_tree_share(repository, **index, share->names, share->settings);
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

// Whether the work tree's walk is cut in two: for a large index, when there is a second processor
// to walk on.
std::size_t walk_shares(git_index& index) {
  return git_index_entrycount(&index) >= 8192 && std::thread::hardware_concurrency() > 1 ? 2 : 1;
}

// Runs `task` on a thread of its own, or later on the caller's thread when no thread can be had.
template <class Task>
auto start_task(Task task) noexcept {
  try {
    return std::async(std::launch::async, task);
  } catch (...) {
    return std::async(std::launch::deferred, task);
  }
}

// The index against the work tree, in one share or two of its top-level names: this thread walks
// the first on `repository` and `index`, the staged walk's thread the second once its own walk is
// done, on the handle and index it has opened anyway. A further handle would read the whole index
// once more, which costs about what its share of the walk saves. Each share counts the lines of
// its own changes.
std::expected<WorkTreeShare, LibraryError> walk_work_tree(git_repository& repository, git_index& index,
                                                          const WorkTreeWalkSettings& settings, std::size_t shares,
                                                          ShareHandOver& hand_over) {
  auto runs = split_by_top_level_name(index, settings.base, std::min<std::size_t>(shares, 2));
  if (runs.size() > 1) hand_over.give(ShareOrder{.settings = settings, .names = std::move(runs[1])});
  hand_over.give(std::nullopt);
  return walk_work_tree_share(repository, index, runs.front(), settings);
}

// Takes in the shares of the walk, each path from exactly one of them; `counted` says whether
// they were asked to count their lines.
std::expected<void, LibraryError> merge_shares(
    std::initializer_list<std::expected<WorkTreeShare, LibraryError>*> results, bool counted, Walk& walk) {
  walk.counted = counted;
  for (auto* result : results) {
    if (!*result) return std::unexpected(std::move(result->error()));
    WorkTreeShare& share = **result;
    for (auto& [path, word] : share.unstaged) walk.unstaged.insert_or_assign(path, std::move(word));
    walk.untracked.merge(share.untracked);
    if (share.counts) {
      walk.counts.merge(*share.counts);
    } else if (!share.changed.empty()) {
      walk.counted = false;
    }
  }
  return {};
}

// What the walk leaves to this program: submodules, and intent-to-add files whose content is still
// empty. Submodules are examined here rather than by the library (see walk_work_tree_share).
void add_unwalked_changes(const fs::path& base, const IndexFacts& facts, Walk& walk) {
  for (const auto& [raw_path, recorded] : facts.submodules) {
    std::string path = support::decode_utf8_lossy(raw_path);
    if (walk.unstaged.contains(path)) continue;  // gone, or no longer a folder
    const auto change = examine_submodule(base / raw_path, recorded);
    if (!change || (!change->moved && !change->dirty)) continue;
    if (change->dirty) walk.dirty_submodules.insert(path);
    walk.unstaged.insert_or_assign(std::move(path), "modified");
    walk.listed_besides.push_back(raw_path);
  }
  // An intent-to-add file whose content is still empty differs from nothing in the index.
  for (const auto& raw_path : facts.intent_to_add) {
    if (walk.unstaged.try_emplace(support::decode_utf8_lossy(raw_path), "added").second) {
      walk.listed_besides.push_back(raw_path);
    }
  }
}

// The line counts of every unstaged path: the walk's shares counted their own finds; what was
// listed besides them is counted here, and the whole work tree when that way is closed.
LineCounts unstaged_line_counts(const fs::path& base, git_index& index, Walk& walk) {
  if (walk.unstaged.empty()) return {};
  if (walk.counted) {
    std::vector<std::string> uncounted;
    for (const auto& path : walk.listed_besides) {
      if (!walk.counts.contains(path)) uncounted.push_back(path);
    }
    if (uncounted.empty()) return std::move(walk.counts);
    if (auto counts = count_changed_lines(base, index, uncounted)) {
      walk.counts.merge(*counts);
      return std::move(walk.counts);
    }
  }
  return collect_numstat(base, false);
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
  return collect_repo_status_with_gix(repository, 0);
}

std::expected<RepoStatus, LibraryError> collect_repo_status_with_gix(git_repository& repository, std::size_t shares) {
  const fs::path base = base_folder(repository);
  BackgroundLineCounts staged_counts(base, true);
  ShareHandOver hand_over;
  auto staged_walk = start_task([&base, &staged_counts, order = hand_over.future()] {
    return walk_staged(base, staged_counts, order);
  });
  const ShareHandOver::Closer closer{hand_over};

  auto index = read_index(repository);
  if (!index) return std::unexpected(std::move(index.error()));
  const IndexFacts facts = scan_index(**index);
  Walk walk;
  if (auto conflicts = collect_conflicts(**index, walk); !conflicts)
    return std::unexpected(std::move(conflicts.error()));
  const WorkTreeWalkSettings settings{.base = base,
                                      .untracked_flags = untracked_flags(repository),
                                      .count_lines = git_sees_temporary_files(),
                                      .intent_to_add = facts.intent_to_add};
  auto first_share =
      walk_work_tree(repository, **index, settings, shares == 0 ? walk_shares(**index) : shares, hand_over);
  auto staged = staged_walk.get();
  if (!staged) return std::unexpected(std::move(staged.error()));
  if (auto merged = merge_shares({&first_share, &staged->share}, settings.count_lines, walk); !merged) {
    return std::unexpected(std::move(merged.error()));
  }
  add_unwalked_changes(base, facts, walk);
  const LineCounts unstaged_counts = unstaged_line_counts(base, **index, walk);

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
  status.changed_files = file_items(walk.unstaged, unstaged_counts);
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
