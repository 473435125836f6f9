#include "repository_validation.h"

#include <utility>

#include "delegation.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "repository.h"

namespace pelmor::git::inprocess {

std::expected<OperationResult, GitError> validate_repo_path(std::string_view repo_path,
                                                            const GitOperationHandler& command_line) {
  // A folder that is gone is told as the command line tells it, not as the library's failure to
  // resolve a path: the window offers to forget such a repository.
  if (auto exists = normalise_repo_path(repo_path); !exists) return std::unexpected(std::move(exists.error()));
  std::filesystem::path folder;
  {
    auto repository = discover_repository(repo_path);
    if (!repository && is_unreadable_format(repository.error()))
      return relabelled(repo_path, [&] { return command_line.validate_repo_path(repo_path); });
    if (!repository) return std::unexpected(gix_error(repository.error()));
    folder = base_folder(**repository);
  }
  const std::string folder_text = path_to_string(folder);
  if (auto head = check_head_broken(folder); !head) return std::unexpected(std::move(head.error()));
  return OperationResult{
      .message = "Opened repository " + folder_text,
      .repo_path = folder_text,
      .backend_used = std::string(in_process_backend_label),
  };
}

}  // namespace pelmor::git::inprocess
