#pragma once
// HEAD's tree against the index without reading every tree: a folder whose cached tree in the
// index is still valid and names the tree HEAD has there holds no staged change, so only the
// folders changed since the index last wrote its trees are compared entry by entry.

#include <git2.h>

#include <expected>
#include <map>
#include <string>

#include "index_file.h"
#include "library_error.h"

namespace pelmor::git::inprocess {

struct StagedChanges {
  std::map<std::string, std::string> staged;  // raw path to "added", "deleted" or "modified"
  bool gitlinks = false;                      // a changed entry of HEAD records a submodule commit
  // An addition and a deletion both found: one may be a rename, which only the library's
  // similarity search can tell.
  bool may_hold_renames() const;
};

// The changes from `head` (none while HEAD has no commit) to `index`, renames not detected.
// Unmerged paths are left out, intent-to-add entries too.
std::expected<StagedChanges, LibraryError> compare_head_with_index(git_repository& repository, const git_tree* head,
                                                                   const IndexFile& index);

}  // namespace pelmor::git::inprocess
