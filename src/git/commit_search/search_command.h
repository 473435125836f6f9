#pragma once
// The one git log of a commit search: the whole history in a NUL-separated form, eight fields a
// commit, with the query nowhere on its command line (the search matches in this program).

#include <string>
#include <vector>
#include "git/records/sync_requests.h"
#include "settings/settings_enumerations.h"

#include "support/process_runner.h"

namespace pelmor::git::commit_search {

// git log in `request.repo_path`, with the date that `date_mode` picks; with scope allRefs it walks
// every local branch, tag and remote-tracking branch instead of HEAD, in topological order.
support::ProcessOptions search_command(const CommitSearchRequest& request, CommitDateMode date_mode);

// The log options that print each commit as the search reads it, before any revision.
std::vector<std::string> search_log_options(CommitDateMode date_mode);

}  // namespace pelmor::git::commit_search
