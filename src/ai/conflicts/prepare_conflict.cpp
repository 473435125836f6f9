/*
 * Fills one `PreparedConflict` step by step, from the repository path through git's index and
 * state to the file's bytes and regions. The first failing step returns its error and the partial
 * result is dropped. The file is opened only once git has confirmed that it is unmerged.
 */
#include "ai/conflicts/prepare_conflict.h"

#include <system_error>

#include "ai/conflicts/conflict_index.h"
#include "ai/repository/context_paths.h"
#include "ai/repository/repository_file.h"
#include "ai/repository/repository_operation.h"
#include "support/utf8_decoder.h"

namespace pelmor::ai {

std::expected<PreparedConflict, AiError> prepare_conflict(const OperationContext& context,
                                                          const std::filesystem::path& repository,
                                                          std::string_view file_path, std::uint64_t limit) {
  PreparedConflict prepared;
  std::error_code error;
  prepared.repo_path = std::filesystem::canonical(repository, error);
  if (error) return std::unexpected(ai_error(error_code::invalid_repository));

  // The index query and the file read share this one normalised path, so both concern the same
  // file.
  const std::string path = normalise_repository_path(file_path);
  auto unmerged = unmerged_index_entries(context, prepared.repo_path, path);
  if (!unmerged) return std::unexpected(std::move(unmerged.error()));
  // Conflict markers in the text are not enough; the index must list the file as unmerged.
  if (unmerged->empty()) return std::unexpected(ai_error(error_code::no_unmerged_index));
  prepared.unmerged_index = std::move(*unmerged);

  auto operation = repository_operation(context, prepared.repo_path);
  if (!operation) return std::unexpected(std::move(operation.error()));
  prepared.operation = operation->value_or("unmerged index");

  auto file = safe_repository_file(prepared.repo_path, path);
  if (!file) return std::unexpected(std::move(file.error()));
  auto bytes = read_bounded_file(*file, limit);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // NUL is valid UTF-8, so it needs a test of its own.
  if (bytes->find('\0') != std::string::npos || !support::is_valid_utf8(*bytes)) {
    return std::unexpected(ai_error(error_code::unsupported_file));
  }
  prepared.conflicted_bytes = std::move(*bytes);

  // Parsed from the stored bytes, as `bytes` has been moved from.
  auto regions = parse_conflict_regions(prepared.conflicted_bytes);
  if (!regions) return std::unexpected(std::move(regions.error()));
  prepared.regions = std::move(*regions);
  return prepared;
}

}  // namespace pelmor::ai
