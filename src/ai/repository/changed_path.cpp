/*
 * Turns Git's NUL-separated name-status output into ChangedPath entries, and tells which of an
 * entry's paths go into a diff and how it is named. parse_name_status cuts the output into pieces,
 * then reads each status with the one or two paths its first letter calls for. One malformed entry
 * fails the whole parse, so no partial list comes back.
 */
#include "ai/repository/changed_path.h"

#include "support/utf8_decoder.h"

namespace pelmor::ai {

std::span<const std::string> ChangedPath::diff_paths() const {
  std::span<const std::string> all(paths);
  if (status.starts_with('C') && !all.empty()) return all.subspan(1);
  return all;
}

std::string ChangedPath::label() const {
  std::string text;
  for (const auto& path : paths) {
    if (!text.empty()) text += " -> ";
    text += path;
  }
  return text;
}

std::expected<std::vector<ChangedPath>, AiError> parse_name_status(std::string_view output) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0; start < output.size();) {
    std::size_t end = output.find('\0', start);
    if (end == std::string_view::npos) end = output.size();
    // Empty pieces are dropped, so every status has a first byte for front() below.
    if (end > start) pieces.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  std::vector<ChangedPath> changes;
  for (std::size_t at = 0; at < pieces.size();) {
    const std::string_view status = pieces[at++];
    if (!support::is_valid_utf8(status)) return std::unexpected(ai_error(error_code::git_failed));
    // "R100\0a\0b\0M\0c\0" gives five pieces: R100 takes a and b, M takes c.
    const std::size_t needed = status.front() == 'R' || status.front() == 'C' ? 2 : 1;
    if (pieces.size() - at < needed) return std::unexpected(ai_error(error_code::git_failed));
    ChangedPath change{.status = std::string(status), .paths = {}};
    for (std::size_t i = 0; i < needed; ++i) {
      const std::string_view path = pieces[at++];
      if (!support::is_valid_utf8(path)) return std::unexpected(ai_error(error_code::git_failed));
      change.paths.emplace_back(path);
    }
    changes.push_back(std::move(change));
  }
  return changes;
}

}  // namespace pelmor::ai
