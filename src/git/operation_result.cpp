/*
 * Builds the command-line backend's reply, turning the repository path into valid text.
 */
#include "operation_result.h"

#include "support/utf8_decoder.h"
#include "text_trim.h"

namespace pelmor::git {

std::string path_to_string(const std::filesystem::path& path) { return support::decode_utf8_lossy(path.native()); }

OperationResult operation_result(std::string message, std::string_view output,
                                 const std::filesystem::path& repository) {
  return {
      .message = std::move(message),
      .output = trim(output).empty() ? std::nullopt : std::optional<std::string>(output),
      .repo_path = path_to_string(repository),
      .backend_used = std::string(cli_backend_label),
  };
}

}  // namespace pelmor::git
