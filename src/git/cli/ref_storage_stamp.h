#pragma once
// What the history of a repository is made from, besides its objects (which never change under an
// id): the references, HEAD, the shallow and graft lists, the configuration and the mailmap. The
// stamp is read from the files' own metadata, without starting git, so that comparing it costs a
// few hundred system calls. Git and the repository library change every reference by writing a
// lock file beside it and renaming it into place, which also changes the folder; a file rewritten
// in place changes its own time and size.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "git/git_error.h"

namespace pelmor::git {

// Where the files of a repository are: its own git folder (HEAD), the common one (references,
// configuration; the same folder unless this is a linked work tree) and the work tree's top.
struct RefStorage {
  std::filesystem::path git_folder;
  std::filesystem::path common_folder;
  std::filesystem::path work_tree;  // empty for a bare repository
};

// One git run that names the folders of the repository at `repository`.
std::expected<RefStorage, GitError> locate_ref_storage(const std::filesystem::path& repository);

struct RefStorageStamp {
  struct Entry {
    std::string path;  // below a folder: the name in its folder, at `depth` below it
    int depth = 0;
    std::int64_t modified_ns = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;  // -1: absent
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  std::vector<Entry> entries;
  friend bool operator==(const RefStorageStamp&, const RefStorageStamp&) = default;
};

// The stamp of the storage as it stands: equal stamps mean that git would walk the same history
// from the same references and print it with the same names.
RefStorageStamp read_ref_storage_stamp(const RefStorage& storage);

}  // namespace pelmor::git
