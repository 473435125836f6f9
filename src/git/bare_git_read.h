#pragma once
// The process layer under the runner: git reading its own records (its configuration, the index,
// the refs) with the environment the caller hands it and no rule looked up. The runner's rules are
// made of such reads (which programs a read may start, which settings reach a remote, which remote
// a run names), so they cannot go through the runner themselves; everything else runs git through
// run_git (git_runner.h).

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "git_arguments.h"
#include "git_error.h"
#include "git_program.h"

namespace pelmor::git {

// Runs git on `arguments` in `working_directory` with this program's fixed environment and then
// `pairs`, and returns what it wrote to its standard output, byte for byte. An exit code other than
// 0 and those of `allowed_exit_codes`, or an end by signal, is CommandFailed with git's trimmed
// standard error; a git that cannot be started is the process's error.
std::expected<std::string, GitError> bare_git_read(const std::filesystem::path& working_directory,
                                                   const GitArgumentList& arguments, const EnvironmentPairs& pairs,
                                                   const std::vector<int>& allowed_exit_codes = {});

}  // namespace pelmor::git
