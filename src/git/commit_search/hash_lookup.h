#pragma once
// A query that is a commit's id, or a prefix of one that names a single commit, finds that commit
// at once: git is asked for it by name before the scan of the history begins, so a hash pasted from
// elsewhere shows its row without waiting for the walk to reach it.

#include <optional>
#include <string>
#include <string_view>

#include "git/records/commit_search_requests.h"
#include "git/records/history_replies.h"
#include "git/repository_programs.h"

namespace pelmor::git::commit_search {

// Whether `query` can be a commit id or an abbreviation of one: 4 to 40 hexadecimal digits.
bool looks_like_commit_id(std::string_view query);

// The commit `request.query` names as an id or a unique prefix, within the request's scope (an
// ancestor of HEAD, or of a branch, tag or remote-tracking branch), read as the search's scan reads
// every commit (its row's other fields come from the log of the matches); nothing when it names
// none, names several, or lies outside the scope.
std::optional<CommitHistoryItem> commit_named_by_query(const CommitSearchRequest& request,
                                                       const ReadPrograms& programs);

}  // namespace pelmor::git::commit_search
