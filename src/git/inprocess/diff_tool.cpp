#include "diff_tool.h"

#include <utility>

#include "repository.h"

namespace pelmor::git::inprocess {

std::expected<std::optional<std::string>, GitError> get_configured_diff_tool(const RepoRequest& request,
                                                                             const GitOperationHandler& command_line) {
  auto repository = discover_repository(request.repo_path);
  if (!repository) return command_line.get_configured_diff_tool(request);
  auto snapshot = config_snapshot(**repository);
  if (!snapshot) return std::unexpected(gix_error(snapshot.error()));
  auto tool = config_string(**snapshot, "diff.tool");
  if (!tool || tool->empty()) return std::nullopt;
  return std::move(*tool);
}

}  // namespace pelmor::git::inprocess
