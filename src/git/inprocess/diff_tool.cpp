#include "diff_tool.h"

#include <utility>

#include "repository.h"
#include "support/utf8_decoder.h"

namespace pelmor::git::inprocess {

std::expected<std::optional<std::string>, GitError> get_configured_diff_tool(const RepoRequest& request,
                                                                             const GitOperationHandler& command_line) {
  auto repository = discover_repository(request.repo_path);
  if (!repository) return command_line.get_configured_diff_tool(request);
  auto snapshot = config_snapshot(**repository);
  if (!snapshot) return std::unexpected(gix_error(snapshot.error()));
  // The user's own value: the one of the highest level up to the global configuration; the
  // repository's own configuration does not name the tool.
  git_config_iterator* found = nullptr;
  if (git_config_multivar_iterator_new(&found, snapshot->get(), "diff.tool", nullptr) < 0) return std::nullopt;
  const ConfigIteratorPtr entries(found);
  std::optional<std::string> tool;
  int level = 0;
  git_config_entry* entry = nullptr;
  while (git_config_next(&entry, entries.get()) == 0) {
    if (entry->level > GIT_CONFIG_LEVEL_GLOBAL || entry->level < level || entry->value == nullptr) continue;
    level = entry->level;
    tool = support::decode_utf8_lossy(entry->value);
  }
  if (!tool || tool->empty()) return std::nullopt;
  return std::move(*tool);
}

}  // namespace pelmor::git::inprocess
