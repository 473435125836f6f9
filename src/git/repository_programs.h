#pragma once
// Keeping git from starting the programs a repository's own configuration names while it reads
// for the window: the fsmonitor hook (core.fsmonitor), which every command that loads the index
// would start, and the clean, smudge and process commands of the repository's filters, which reads
// of work-tree content start. A cloned or unpacked repository may set any of them, and the window
// reads the status, the line counts and the diffs without the user asking. Only the runs whose
// hooks the window follows (the commit, a branch switch) keep the repository's own settings.

#include <filesystem>
#include <set>
#include <string>

#include "git/git_program.h"

namespace pelmor::git {

// The configuration, as GIT_CONFIG_COUNT, GIT_CONFIG_KEY_<n> and GIT_CONFIG_VALUE_<n>, that turns
// them off for a git run in `repository`: core.fsmonitor false, and with `filters_off` also every
// filter that git finds configured there, with empty commands and not required (a required filter
// without a command would fail the read); finding those takes a git run of its own. Names travel
// apart from their values, so no name can change what is set.
EnvironmentPairs programs_off_configuration(const std::filesystem::path& repository, bool filters_off);

// The names of the filters configured for `repository` ("filter.<name>.<key>" from every scope),
// for the runs of one read to share; a failed look-up finds none.
std::set<std::string> configured_filters(const std::filesystem::path& repository);

// The same configuration with the filters of `filters` turned off, looked up beforehand.
EnvironmentPairs programs_off_configuration(const std::set<std::string>& filters);

}  // namespace pelmor::git
