/*
 * Clones through the library unless a branch is named, and turns the outcome into the reply; a
 * failed library clone is reported as an error and not tried again on the command line.
 */
#include "clone.h"

#include <string>
#include <utility>

#include "git/clone_destination.h"
#include "git/operation_result.h"
#include "repository.h"
#include "support/white_space.h"

namespace pelmor::git::inprocess {

std::expected<OperationResult, GitError> clone_repo(const CloneRequest& request,
                                                    const GitOperationHandler& command_line) {
  // A branch of white space only counts as none, so it does not send the request to the command
  // line.
  if (request.branch && !support::trim_white_space(*request.branch).empty()) {
    return command_line.clone_repo(request);
  }
  const std::string url(support::trim_white_space(request.repo_url));
  auto target = resolve_clone_destination(url, support::trim_white_space(request.destination));
  if (!target) return std::unexpected(std::move(target.error()));
  const std::string folder = path_to_string(*target);

  // No repository is opened before this point, so the library has to be initialised here, ahead of
  // git_clone.
  initialise_repository_library();
  git_clone_options options = GIT_CLONE_OPTIONS_INIT;
  git_repository* cloned = nullptr;
  // The folder's own bytes: the reply's text may have had bytes replaced.
  const int code = git_clone(&cloned, url.c_str(), target->c_str(), &options);
  // Takes ownership before the code is checked, so both ways out release the handle.
  const RepositoryPtr repository(cloned);
  if (code < 0) return std::unexpected(gix_error(last_library_error(code)));
  const std::string label(in_process_backend_label);
  return OperationResult{
      .message = "Cloned repository to " + folder,
      .output = "Clone completed using " + label,
      .repo_path = folder,
      .backend_used = label,
  };
}

}  // namespace pelmor::git::inprocess
