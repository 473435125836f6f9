#pragma once
// The git runs of a commit search: one git log over the whole history in a NUL-separated form,
// with only what a match is decided on (the query is nowhere on its command line: the search
// matches in this program), and for the matches alone a second log of what their rows show.

#include <string>
#include <vector>

#include "git/git_arguments.h"
#include "git/git_runner.h"
#include "git/records/commit_search_requests.h"
#include "git/repository_programs.h"
#include "settings/settings_enumerations.h"

namespace pelmor::git::commit_search {

// git log in `request.repo_path`, four fields a commit: hash, author name and e-mail after the
// mailmap, the raw message. With scope allRefs it walks every local branch, tag and
// remote-tracking branch instead of HEAD, in topological order.
// `programs`: the look-up of the programs a read may start, shared with the second log.
GitStreamRun search_command(const CommitSearchRequest& request, const ReadPrograms& programs);

// The arguments of the log that reads, for the commits named on its standard input and in that
// order, five fields each: hash, abbreviated hash, the date `date_mode` picks, parents, subject.
// Abbreviating, dating and cutting a subject for every commit scanned cost git more than the
// scan; they are done for the rows the page gets.
GitArgumentList match_details_arguments(settings::CommitDateMode date_mode);

}  // namespace pelmor::git::commit_search
