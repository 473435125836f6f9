#include "tags.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "library_error.h"
#include "library_handles.h"
#include "reference_listing.h"
#include "repository.h"
#include "support/utf8_decoder.h"
#include "support/white_space.h"
#include "version_order.h"

namespace pelmor::git::inprocess {

namespace {

// The first line of the annotated tag's message, trimmed; absent for a lightweight tag.
std::optional<std::string> tag_message(git_repository& repository, const git_oid& target) {
  git_tag* found = nullptr;
  if (git_tag_lookup(&found, &repository, &target) < 0) return std::nullopt;
  const TagPtr tag(found);
  const char* message = git_tag_message(tag.get());
  if (message == nullptr) return std::nullopt;
  std::string_view line(message);
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  const std::string text = support::decode_utf8_lossy(line);
  const std::string_view trimmed = support::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::expected<std::vector<TagInfo>, LibraryError> read_tags(const RepoRequest& request) {
  auto repository = discover_repository(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto references = list_references(**repository);
  if (!references) return std::unexpected(std::move(references.error()));
  std::vector<TagInfo> tags;
  for (const auto& reference : *references) {
    if (!reference.starts_with(tag_prefix)) continue;
    tags.push_back({.name = std::string(reference.short_name()),
                    .hash = oid_text(reference.target),
                    .message = tag_message(**repository, reference.target)});
  }
  std::ranges::stable_sort(tags, [](const TagInfo& left, const TagInfo& right) {
    return version_cmp(left.name, right.name) == std::strong_ordering::greater;
  });
  return tags;
}

}  // namespace

std::expected<std::vector<TagInfo>, GitError> get_tags(const RepoRequest& request,
                                                       const GitOperationHandler& command_line) {
  auto tags = read_tags(request);
  if (!tags) return command_line.get_tags(request);
  return std::move(*tags);
}

}  // namespace pelmor::git::inprocess
