#pragma once
// Where the current branch stands against its upstream before a pull, and which integration fits.
// This is the one place that decides it: the strategy pulls check it first, and both backends'
// analyze_pull answer with it. It never contacts a remote: the counts compare against the
// remote-tracking branches as the last fetch left them.

#include <expected>
#include <filesystem>

#include "git/git_error.h"
#include "git/records/pull_analysis.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// The analysis of a repository whose path has been normalised. Only a status that cannot be read
// fails it; a branch, upstream or count that cannot be read leads to the state that fits its absence.
std::expected<PullAnalysis, GitError> build_pull_analysis(const std::filesystem::path& repository);

// build_pull_analysis of the request's repository, once its path is normalised.
std::expected<PullAnalysis, GitError> analyze_pull(const RepoRequest& request);

}  // namespace pelmor::git
