#include "working_tree_status.h"

#include <git2.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "changed_line_counts.h"
#include "filtered_files.h"
#include "git/git_program.h"
#include "git/submodule_file_entries.h"
#include "git/submodule_status.h"
#include "git/unversioned_items.h"
#include "index_file.h"
#include "line_counts.h"
#include "operation_state.h"
#include "repository.h"
#include "staged_changes.h"
#include "support/read_threads.h"
#include "support/side_by_side.h"
#include "support/utf8_decoder.h"
#include "work_tree_line_counts.h"
#include "work_tree_scan.h"

namespace pelmor::git::inprocess {

namespace fs = std::filesystem;

namespace {

// What the walks of the index collect for the work-tree side.
struct Walk {
  std::map<std::string, std::string> unstaged;  // path to status word, sorted bytewise
  std::set<std::string> untracked;
  std::unordered_set<std::string> dirty_submodules;
  std::vector<ConflictFileItem> conflicts;
  std::vector<std::string> changed;  // the unstaged paths as the index holds them
};

// What a pass over the index finds besides its paths.
struct IndexFacts {
  // Paths added with `git add --intent-to-add`: additions of the work tree only.
  std::unordered_set<std::string> intent_to_add;
  // Paths a sparse checkout leaves out of the work tree.
  std::vector<std::string> skip_worktree;
  // The submodules the index records (path and commit), unmerged ones left out.
  std::vector<std::pair<std::string, git_oid>> submodules;
  bool gitlinks = false;  // a submodule commit is recorded, merged or not
};

LibraryError unsupported(std::string what) { return LibraryError{.message = std::move(what)}; }

bool config_flag(git_config& snapshot, const char* key, bool fallback) {
  int value = 0;
  return git_config_get_bool(&value, &snapshot, key) == 0 ? value != 0 : fallback;
}

// The scan's settings from the repository's configuration; an error for the settings it does not
// cover (names compared without case, symbolic links checked out as files), which git answers.
std::expected<WorkTreeScanSettings, LibraryError> scan_settings(git_repository& repository, const fs::path& base) {
  auto snapshot = config_snapshot(repository);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  git_config& config = **snapshot;
  if (config_flag(config, "core.ignorecase", false)) return std::unexpected(unsupported("core.ignorecase is set"));
  if (!config_flag(config, "core.symlinks", true)) return std::unexpected(unsupported("core.symlinks is off"));
  const auto untracked_mode = config_string(config, "status.showUntrackedFiles");
  // git lists every untracked file, not their folders, with "all"; the scan lists folders.
  if (untracked_mode && untracked_mode != "no" && untracked_mode != "normal" && untracked_mode != "false")
    return std::unexpected(unsupported("status.showUntrackedFiles is " + *untracked_mode));
  // The staged renames are found as git finds them by default; without them, or with copies, git answers.
  const char* renames_key = config_string(config, "status.renames") ? "status.renames" : "diff.renames";
  if (const auto renames = config_string(config, renames_key); renames && !config_flag(config, renames_key, false))
    return std::unexpected(unsupported(std::string(renames_key) + " is " + *renames));
  return WorkTreeScanSettings{.base = base,
                              .untracked = untracked_mode != "no",
                              .trust_ctime = config_flag(config, "core.trustctime", true),
                              .file_mode = config_flag(config, "core.filemode", true),
                              .global_ignore_rules = has_global_ignore_rules(repository, config)};
}

std::string_view conflict_type(const IndexEntry* ancestor, const IndexEntry* ours, const IndexEntry* theirs) {
  if (ancestor && !ours && !theirs) return "both_deleted";
  if (!ancestor && ours && !theirs) return "added_by_us";
  if (ancestor && ours && !theirs) return "deleted_by_them";
  if (!ancestor && !ours && theirs) return "added_by_them";
  if (ancestor && !ours && theirs) return "deleted_by_us";
  if (!ancestor && ours && theirs) return "both_added";
  return "both_modified";
}

// The unmerged paths of the index (their stages are adjacent). They are listed as conflicts only,
// as git's status lists them: a conflicted file is not an ordinary change to stage and commit.
void collect_conflicts(const IndexFile& index, Walk& walk) {
  const auto& entries = index.entries;
  for (std::size_t first = 0; first < entries.size();) {
    std::size_t last = first + 1;
    while (last < entries.size() && entries[last].path == entries[first].path) ++last;
    const IndexEntry* stages[4] = {};
    for (std::size_t position = first; position < last; ++position) {
      stages[entries[position].stage()] = &entries[position];
    }
    if (stages[1] || stages[2] || stages[3]) {
      const std::string_view type = conflict_type(stages[1], stages[2], stages[3]);
      walk.conflicts.push_back(
          {.path = support::decode_utf8_lossy(entries[first].path), .conflict_type = std::string(type)});
    }
    first = last;
  }
  std::ranges::stable_sort(walk.conflicts, std::ranges::less{}, &ConflictFileItem::path);
}

IndexFacts scan_index(const IndexFile& index) {
  IndexFacts facts;
  for (const auto& entry : index.entries) {
    if (entry.intent_to_add()) facts.intent_to_add.emplace(entry.path);
    if (entry.skip_worktree()) facts.skip_worktree.emplace_back(entry.path);
    if ((entry.mode() & 0170000) != GIT_FILEMODE_COMMIT) continue;
    facts.gitlinks = true;
    if (entry.stage() == 0) facts.submodules.emplace_back(entry.path, entry.id());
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

// Whether git could see a file added with intent to add as a rename of a file deleted from the
// work tree: the same content, or sizes close enough for git's similarity to pair them (small
// files, whose few lines decide alone, only when they are the same).
bool may_be_work_tree_rename(const fs::path& base, const IndexFile& index, const IndexFacts& facts,
                             const std::map<std::string, std::string>& unstaged) {
  if (facts.intent_to_add.empty()) return false;
  std::vector<const IndexEntry*> deleted;
  for (const auto& entry : index.entries) {
    const auto found = unstaged.find(std::string(entry.path));
    if (found != unstaged.end() && found->second == "deleted" && entry.stage() == 0) deleted.push_back(&entry);
  }
  if (deleted.empty()) return false;
  constexpr std::uint64_t small_file = 64;
  std::error_code ignored;
  for (const auto& added : facts.intent_to_add) {
    const fs::path file = base / added;
    const std::uint64_t size = fs::file_size(file, ignored);
    if (ignored) continue;
    git_oid id{};
    const bool hashed = git_odb_hashfile(&id, file.c_str(), GIT_OBJECT_BLOB) == 0;
    for (const IndexEntry* gone : deleted) {
      if (hashed && git_oid_equal(&id, &gone->id())) return true;
      const std::uint64_t other = gone->stat().size;
      if (size >= small_file && other >= small_file && std::min(size, other) * 2 >= std::max(size, other)) return true;
    }
  }
  return false;
}

// HEAD against the index by the library, renames detected: the way to tell a moved file from an
// addition and a deletion. It reads the whole index and every tree, so it runs only when both
// were found.
std::expected<StagedChanges, LibraryError> staged_with_renames(git_repository& repository, git_tree* tree,
                                                               const IndexFacts& facts) {
  auto index = read_index(repository);
  if (!index) return std::unexpected(std::move(index.error()));
  git_diff_options options = GIT_DIFF_OPTIONS_INIT;
  options.flags = GIT_DIFF_INCLUDE_TYPECHANGE;
  options.ignore_submodules = GIT_SUBMODULE_IGNORE_NONE;
  git_diff* created = nullptr;
  if (const int code = git_diff_tree_to_index(&created, &repository, tree, index->get(), &options); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  const DiffPtr diff(created);
  git_diff_find_options find = GIT_DIFF_FIND_OPTIONS_INIT;
  find.flags = GIT_DIFF_FIND_RENAMES;
  if (const int code = git_diff_find_similar(diff.get(), &find); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  StagedChanges changes;
  const std::size_t count = git_diff_num_deltas(diff.get());
  for (std::size_t position = 0; position < count; ++position) {
    const git_diff_delta& delta = *git_diff_get_delta(diff.get(), position);
    if (delta.old_file.mode == GIT_FILEMODE_COMMIT) changes.gitlinks = true;
    const char* word = nullptr;
    switch (delta.status) {
      case GIT_DELTA_ADDED:
        if (!facts.intent_to_add.contains(delta.new_file.path)) word = "added";
        break;
      case GIT_DELTA_DELETED:
        word = "deleted";
        break;
      case GIT_DELTA_MODIFIED:
        word = "modified";
        break;
      case GIT_DELTA_TYPECHANGE:
        word = "typechange";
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
    const char* path = delta.new_file.path != nullptr ? delta.new_file.path : delta.old_file.path;
    if (word != nullptr) changes.staged.insert_or_assign(path, word);
  }
  return changes;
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

std::optional<SubmoduleChange> examine_submodule(const fs::path& folder, const git_oid& recorded, int depth = 0);

// Whether a submodule of the submodule's own index has moved or has changes: git counts a nested
// submodule's change as a change of the submodule around it.
bool nested_submodule_changed(const fs::path& folder, git_index& index, int depth) {
  // A chain of submodules deeper than this is not a shape anyone checks out.
  constexpr int deepest = 8;
  if (depth >= deepest) return false;
  for (std::size_t at = 0; at < git_index_entrycount(&index); ++at) {
    const git_index_entry* entry = git_index_get_byindex(&index, at);
    if (entry == nullptr || entry->mode != GIT_FILEMODE_COMMIT || git_index_entry_stage(entry) != 0) continue;
    const auto change = examine_submodule(folder / entry->path, entry->id, depth + 1);
    if (change && (change->moved || change->dirty)) return true;
  }
  return false;
}

std::optional<SubmoduleChange> examine_submodule(const fs::path& folder, const git_oid& recorded, int depth) {
  git_repository* opened = nullptr;
  if (git_repository_open_ext(&opened, folder.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) < 0) return std::nullopt;
  const RepositoryPtr submodule(opened);
  SubmoduleChange change;
  git_oid head{};
  if (git_reference_name_to_id(&head, opened, "HEAD") == 0) change.moved = !git_oid_equal(&head, &recorded);
  auto index = read_index(*opened);
  if (!index) return change;
  auto tree = head_tree(*opened);
  // Its own submodules are looked into below, each as this one is.
  git_diff_options options = GIT_DIFF_OPTIONS_INIT;
  options.ignore_submodules = GIT_SUBMODULE_IGNORE_ALL;
  const auto staged = tree ? any_difference([&](git_diff** diff) {
    return git_diff_tree_to_index(diff, opened, tree->get(), index->get(), &options);
  })
                           : std::nullopt;
  options.flags = GIT_DIFF_INCLUDE_UNTRACKED;
  const auto unstaged =
      any_difference([&](git_diff** diff) { return git_diff_index_to_workdir(diff, opened, index->get(), &options); });
  change.dirty =
      staged.value_or(false) || unstaged.value_or(false) || nested_submodule_changed(folder, *index->get(), depth);
  return change;
}

// How many threads share the work tree's folders: one for a small index, where a thread costs
// more than it saves; else one a core, up to the twenty git itself checks an index with.
std::size_t scan_threads(const IndexFile& index) {
  if (index.entries.size() < 4096) return 1;
  return support::parallel_read_threads(index.entries.size(), 1, 20);
}

// The submodules the scan leaves to this program: each one checked out is examined here rather
// than by the library, whose own submodule reading leaks memory on every call in this version.
void add_submodule_changes(const fs::path& base, const IndexFacts& facts, Walk& walk) {
  for (const auto& [raw_path, recorded] : facts.submodules) {
    std::string path = support::decode_utf8_lossy(raw_path);
    if (walk.unstaged.contains(path)) continue;  // gone, or no longer a folder
    const auto change = examine_submodule(base / raw_path, recorded);
    if (!change || (!change->moved && !change->dirty)) continue;
    if (change->dirty) walk.dirty_submodules.insert(path);
    walk.unstaged.insert_or_assign(std::move(path), "modified");
    walk.changed.push_back(raw_path);
  }
}

// The line counts of every unstaged path, by the name the lists show: counted here, but for the
// paths only git can count, which it reads from an index of those entries when it can read this
// program's temporary files, else from the full index (git's counts come by the shown name).
LineCounts unstaged_line_counts(git_repository& repository, const IndexFile& index, const Walk& walk) {
  if (walk.unstaged.empty()) return {};
  WorkTreeLineCounts counted = count_work_tree_lines(repository, index, walk.changed);
  LineCounts shown;
  for (auto& [path, counts] : counted.counts) shown.insert_or_assign(support::decode_utf8_lossy(path), counts);
  if (counted.left_to_git.empty()) return shown;
  std::optional<LineCounts> from_git;
  if (git_sees_temporary_files()) from_git = count_changed_lines(base_folder(repository), index, counted.left_to_git);
  if (!from_git) from_git = collect_numstat(base_folder(repository), false);
  for (const auto& path : counted.left_to_git) {
    std::string name = support::decode_utf8_lossy(path);
    if (const auto found = from_git->find(name); found != from_git->end())
      shown.insert_or_assign(std::move(name), found->second);
  }
  return shown;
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

// The staged map with its paths made text.
std::map<std::string, std::string> decoded(std::map<std::string, std::string> raw) {
  std::map<std::string, std::string> words;
  for (auto& [path, word] : raw) words.insert_or_assign(support::decode_utf8_lossy(path), std::move(word));
  return words;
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

std::expected<RepoStatus, LibraryError> collect_repo_status_with_gix(git_repository& repository, std::size_t threads) {
  if (git_repository_is_bare(&repository)) return std::unexpected(unsupported("a bare repository has no work tree"));
  const fs::path base = base_folder(repository);
  auto settings = scan_settings(repository, base);
  if (!settings) return std::unexpected(std::move(settings.error()));
  auto index = read_index_file(git_directory(repository) / "index");
  if (!index) return std::unexpected(unsupported("index: " + index.error()));
  settings->threads = threads == 0 ? scan_threads(*index) : threads;
  const IndexFacts facts = scan_index(*index);

  // git lists a file a sparse checkout left out but that is there all the same as changed; the scan
  // passes over every such entry.
  std::error_code ignored;
  for (const auto& path : facts.skip_worktree) {
    if (fs::exists(fs::symlink_status(base / path, ignored)))
      return std::unexpected(unsupported("a file outside the sparse checkout is present: " + path));
  }

  auto tree = head_tree(repository);
  if (!tree) return std::unexpected(std::move(tree.error()));
  auto staged = compare_head_with_index(repository, tree->get(), *index);
  if (staged && staged->may_hold_renames()) staged = staged_with_renames(repository, tree->get(), facts);
  if (!staged) return std::unexpected(std::move(staged.error()));
  // A submodule's rename is listed as its two gitlinks, neither with the pair's counts.
  std::set<std::string> paired;
  for (const auto& [path, word] : staged->staged) {
    const bool gitlink = std::ranges::any_of(facts.submodules, [&](const auto& link) { return link.first == path; });
    if ((word == "renamed" || word == "copied") && !gitlink) paired.insert(path);
  }
  BackgroundLineCounts staged_counts(base, true, std::move(paired));
  if (!staged->staged.empty()) staged_counts.start();

  Walk walk;
  collect_conflicts(*index, walk);
  auto scan = scan_work_tree(repository, *index, *settings);
  if (!scan) return std::unexpected(std::move(scan.error()));
  if (!scan->left_to_git.empty()) {
    auto changes = filtered_files_changes(base, *index, scan->left_to_git);
    if (!changes) return std::unexpected(unsupported("git cannot compare the files a filter driver cleans"));
    for (auto& [raw_path, word] : *changes) scan->unstaged.insert_or_assign(raw_path, std::move(word));
  }
  // git pairs a file added with intent to add with a deleted one as a rename in the work tree; the
  // scan sees an addition and a deletion.
  if (may_be_work_tree_rename(base, *index, facts, scan->unstaged))
    return std::unexpected(unsupported("a file added with intent to add may be a rename"));
  for (auto& [raw_path, word] : scan->unstaged) {
    walk.unstaged.insert_or_assign(support::decode_utf8_lossy(raw_path), word);
    walk.changed.push_back(raw_path);
  }
  for (const auto& path : scan->untracked) walk.untracked.insert(support::decode_utf8_lossy(path));
  add_submodule_changes(base, facts, walk);
  RepoStatus status;
  status.unversioned_files.assign(walk.untracked.begin(), walk.untracked.end());
  // The untracked files' sizes are read from disk while the changed files' lines are counted.
  auto unversioned_items =
      support::read_side_by_side([&] { return refresh_unversioned_items(base, status.unversioned_files); });
  const LineCounts unstaged_counts = unstaged_line_counts(repository, *index, walk);

  const int shallow = git_repository_is_shallow(&repository);
  if (shallow < 0) return std::unexpected(last_library_error(shallow));
  status.shallow = shallow == 1;
  fill_operation_state(status, git_directory(repository), std::move(walk.conflicts),
                       [&repository](const std::string& id) {
                         git_oid oid;
                         return git_oid_fromstr(&oid, id.c_str()) < 0 ? id : short_object_id(repository, oid);
                       });
  // The submodule rows cost two listings of every file; without a submodule anywhere there are none.
  if (facts.gitlinks || staged->gitlinks || fs::exists(base / ".gitmodules", ignored)) {
    status.submodules = collect_submodules_for_status(base, std::move(walk.dirty_submodules));
  }
  fill_branch(status, repository);
  status.unversioned_items = unversioned_items.get();
  status.changed_files = file_items(walk.unstaged, unstaged_counts);
  status.staged_files = file_items(decoded(std::move(staged->staged)), staged_counts.take());
  remove_submodule_file_entries(status);
  return status;
}

std::expected<RepoStatus, GitError> get_repo_status(const RepoRequest& request,
                                                    const GitOperationHandler& command_line) {
  if (auto repository = discover_repository(request.repo_path)) {
    if (auto status = collect_repo_status_with_gix(**repository)) return std::move(*status);
  }
  return command_line.get_repo_status(request);
}

}  // namespace pelmor::git::inprocess
