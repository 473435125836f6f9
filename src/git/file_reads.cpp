/*
 * Wraps the bounded file read for this namespace, turning its error into a GitError or, for text,
 * into an empty optional.
 */
#include "file_reads.h"

#include "support/bounded_file.h"
#include "support/utf8_decoder.h"

namespace pelmor::git {

std::expected<std::string, GitError> read_file_bytes(const std::filesystem::path& path,
                                                     const support::BoundedRead& read) {
  auto bytes = support::read_bounded_file(path, read);
  if (!bytes) return std::unexpected(io_error(bytes.error().message()));
  return std::move(*bytes);
}

std::optional<std::string> read_file_text(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  // The reason is dropped here; callers that need it use read_file_bytes.
  if (!bytes) return std::nullopt;
  return support::decode_utf8_lossy(*bytes);
}

}  // namespace pelmor::git
