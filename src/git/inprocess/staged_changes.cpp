#include "staged_changes.h"

#include <span>
#include <string_view>
#include <vector>

#include "library_handles.h"

namespace pelmor::git::inprocess {

namespace {

using Entries = std::span<const IndexEntry>;

// A name directly inside one folder of the index, with the entries it covers: the stages of a
// file, or everything below a folder.
struct IndexName {
  std::string_view name;
  bool folder = false;
  Entries entries;
};

// The names of `entries` (all below one folder, `prefix_length` bytes of each path naming it) in
// index order; the entries below one name are adjacent in the sorted index.
std::vector<IndexName> index_names(Entries entries, std::size_t prefix_length) {
  std::vector<IndexName> names;
  for (std::size_t first = 0; first < entries.size();) {
    const std::string_view rest = entries[first].path.substr(prefix_length);
    const std::size_t slash = rest.find('/');
    const bool folder = slash != std::string_view::npos;
    const std::string_view name = rest.substr(0, slash);
    std::size_t last = first + 1;
    for (; last < entries.size(); ++last) {
      const std::string_view next = entries[last].path.substr(prefix_length);
      const bool same =
          folder ? next.size() > name.size() && next.starts_with(name) && next[name.size()] == '/' : next == name;
      if (!same) break;
    }
    names.push_back({.name = name, .folder = folder, .entries = entries.subspan(first, last - first)});
    first = last;
  }
  return names;
}

bool is_tree(const git_tree_entry& entry) { return git_tree_entry_type(&entry) == GIT_OBJECT_TREE; }

// Whether the index's cached tree of a folder says it holds exactly HEAD's tree `id`.
bool unchanged(const CachedTree* cached, const git_oid& id) {
  return cached != nullptr && cached->valid && git_oid_equal(&cached->id, &id);
}

class Comparison {
 public:
  explicit Comparison(git_repository& repository) : repository_(repository) {}

  StagedChanges take() { return std::move(changes_); }

  void add_all(Entries entries) {
    for (const auto& entry : entries) {
      if (entry.stage() == 0 && !entry.intent_to_add()) {
        changes_.staged.insert_or_assign(std::string(entry.path), "added");
      }
    }
  }

  // Every file of HEAD's folder `tree`, whose path is `prefix`, as deleted.
  std::expected<void, LibraryError> delete_all(const git_tree& tree, const std::string& prefix) {
    const std::size_t count = git_tree_entrycount(&tree);
    for (std::size_t position = 0; position < count; ++position) {
      const git_tree_entry& entry = *git_tree_entry_byindex(&tree, position);
      const std::string path = prefix + git_tree_entry_name(&entry);
      if (!is_tree(entry)) {
        deleted(entry, path);
        continue;
      }
      auto subtree = lookup(entry);
      if (!subtree) return std::unexpected(std::move(subtree.error()));
      if (auto done = delete_all(**subtree, path + "/"); !done) return done;
    }
    return {};
  }

  // HEAD's folder `tree` against the index entries below the same folder, `prefix` ("" or ending
  // in "/"); `cached` is the index's cached tree of the folder, if it has one.
  std::expected<void, LibraryError> compare(const git_tree& tree, Entries entries, const std::string& prefix,
                                            const CachedTree* cached) {
    if (unchanged(cached, *git_tree_id(&tree))) return {};
    struct Sides {
      const git_tree_entry* head = nullptr;
      const IndexName* file = nullptr;
      const IndexName* folder = nullptr;
    };
    const std::vector<IndexName> names = index_names(entries, prefix.size());
    std::map<std::string_view, Sides> sides;
    for (const auto& name : names) (name.folder ? sides[name.name].folder : sides[name.name].file) = &name;
    const std::size_t count = git_tree_entrycount(&tree);
    for (std::size_t position = 0; position < count; ++position) {
      const git_tree_entry* entry = git_tree_entry_byindex(&tree, position);
      sides[git_tree_entry_name(entry)].head = entry;
    }
    for (const auto& [name, side] : sides) {
      const std::string path = prefix + std::string(name);
      const git_tree_entry* head_file = side.head != nullptr && !is_tree(*side.head) ? side.head : nullptr;
      const git_tree_entry* head_folder = side.head != nullptr && is_tree(*side.head) ? side.head : nullptr;
      if (side.file != nullptr) {
        compare_file(head_file, *side.file, path);
      } else if (head_file != nullptr) {
        deleted(*head_file, path);
      }
      if (head_folder == nullptr) {
        if (side.folder != nullptr) add_all(side.folder->entries);
        continue;
      }
      const CachedTree* cached_folder = cached != nullptr ? cached->child(name) : nullptr;
      // An unchanged folder is known from the index alone, without reading HEAD's tree of it.
      if (side.folder != nullptr && unchanged(cached_folder, *git_tree_entry_id(head_folder))) continue;
      auto subtree = lookup(*head_folder);
      if (!subtree) return std::unexpected(std::move(subtree.error()));
      auto done = side.folder != nullptr ? compare(**subtree, side.folder->entries, path + "/", cached_folder)
                                         : delete_all(**subtree, path + "/");
      if (!done) return done;
    }
    return {};
  }

 private:
  void deleted(const git_tree_entry& entry, const std::string& path) {
    if (git_tree_entry_filemode(&entry) == GIT_FILEMODE_COMMIT) changes_.gitlinks = true;
    changes_.staged.insert_or_assign(path, "deleted");
  }

  // A file of the index against HEAD's file of that name, if any. An unmerged path is listed with
  // the conflicts, not here.
  void compare_file(const git_tree_entry* head, const IndexName& name, const std::string& path) {
    const IndexEntry& entry = name.entries.front();
    if (name.entries.size() > 1 || entry.stage() != 0 || entry.intent_to_add()) return;
    if (head == nullptr) {
      changes_.staged.insert_or_assign(path, "added");
      return;
    }
    if (static_cast<std::uint32_t>(git_tree_entry_filemode(head)) == entry.mode() &&
        git_oid_equal(git_tree_entry_id(head), &entry.id())) {
      return;
    }
    if (git_tree_entry_filemode(head) == GIT_FILEMODE_COMMIT) changes_.gitlinks = true;
    constexpr std::uint32_t type_mask = 0170000;
    const bool same_type =
        (static_cast<std::uint32_t>(git_tree_entry_filemode(head)) & type_mask) == (entry.mode() & type_mask);
    changes_.staged.insert_or_assign(path, same_type ? "modified" : "typechange");
  }

  std::expected<TreePtr, LibraryError> lookup(const git_tree_entry& entry) {
    git_tree* found = nullptr;
    if (const int code = git_tree_lookup(&found, &repository_, git_tree_entry_id(&entry)); code < 0) {
      return std::unexpected(last_library_error(code));
    }
    return TreePtr(found);
  }

  git_repository& repository_;
  StagedChanges changes_;
};

}  // namespace

bool StagedChanges::may_hold_renames() const {
  bool added = false;
  bool deleted = false;
  for (const auto& [path, word] : staged) {
    added = added || word == "added";
    deleted = deleted || word == "deleted";
  }
  return added && deleted;
}

std::expected<StagedChanges, LibraryError> compare_head_with_index(git_repository& repository, const git_tree* head,
                                                                   const IndexFile& index) {
  Comparison comparison(repository);
  if (head == nullptr) {
    comparison.add_all(index.entries);
  } else if (auto done = comparison.compare(*head, index.entries, "", &index.cached_trees); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return comparison.take();
}

}  // namespace pelmor::git::inprocess
