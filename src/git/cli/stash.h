#pragma once
// Saving local changes as a new stash entry: all of them through `git stash push`, or only chosen
// paths, for which the entry is built by hand (git stash cannot leave other staged changes
// alone) while the repository's index lock keeps other git commands off the index.

#include <expected>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "git/git_error.h"
#include "git/records/operation_results.h"
#include "git/records/stash_requests.h"

namespace pelmor::git {

// With `paths` empty, every local change (untracked files too when asked) through git stash push.
// Otherwise only those paths: a staged rename that touches one of them is taken whole, the other
// staged and unstaged changes stay as they are, and the entry has git's own layout (a commit of
// the work tree whose parents are HEAD, a commit of the staged changes and, when untracked files
// are taken, a commit of those). A selection that no longer matches the repository is refused with
// "stash_selection_changed"; a failure once the entry is stored is reported with
// "stash_saved_cleanup_failed: " and leaves the index as it was.
std::expected<OperationResult, GitError> stash(const StashPushRequest& request);

// The paths of a NUL-separated list that are not in `excluded`, in the list's order.
std::vector<std::string> staged_paths_excluding(std::string_view output, const std::set<std::string>& excluded);

}  // namespace pelmor::git
