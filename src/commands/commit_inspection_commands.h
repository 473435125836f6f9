#pragma once
// The commands that read commits: the details and changed files of one commit, and the local and
// upstream head markers. They follow the backendMode setting and run on the task pool.

#include <expected>
#include <string>
#include <vector>

#include "git/records/history_replies.h"
#include "git/records/working_copy_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

std::expected<git::CommitDetails, std::string> get_commit_details(git::CommitDetailsRequest request, AppContext app);
std::expected<std::vector<git::CommitFileItem>, std::string> get_commit_files(git::CommitFilesRequest request,
                                                                              AppContext app);
std::expected<git::CommitMarkers, std::string> get_commit_markers(git::RepoRequest request, AppContext app);

void register_commit_inspection_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
