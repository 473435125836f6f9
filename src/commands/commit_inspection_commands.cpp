/*
 * Answers the page's questions about existing commits. Each command passes its request unaltered
 * to one member function of the repository service and returns the reply or an error text; nothing
 * is kept here between calls, so they can come in any order.
 */
#include "commands/commit_inspection_commands.h"

#include "commands/repository_command_support.h"

namespace pelmor::commands {

std::expected<git::CommitDetails, std::string> get_commit_details(git::CommitDetailsRequest request, AppContext app) {
  return through_git_service<&git::GitService::get_commit_details>(app, request);
}

std::expected<std::vector<git::CommitFileItem>, std::string> get_commit_files(git::CommitFilesRequest request,
                                                                              AppContext app) {
  return through_git_service<&git::GitService::get_commit_files>(app, request);
}

// Takes a repository request and no commit, as the local and upstream heads are looked up for the
// repository.
std::expected<git::CommitMarkers, std::string> get_commit_markers(git::RepoRequest request, AppContext app) {
  return through_git_service<&git::GitService::get_commit_markers>(app, request);
}

void register_commit_inspection_commands(CommandRegistry& registry) {
  registry.add(bind_command("get_commit_details", get_commit_details));
  registry.add(bind_command("get_commit_files", get_commit_files));
  registry.add(bind_command("get_commit_markers", get_commit_markers));
}

}  // namespace pelmor::commands
