/*
 * Lists a repository's tags through the library, newest version first, each with its short object
 * name and the subject of its message. An error in opening the repository or listing its
 * references discards the attempt, and the same request then goes to the command line, so no
 * partial list is returned. A tag whose object cannot be looked up is no such error: it stays in
 * the list without a message.
 */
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

// The subject git reports for a message: its first paragraph on one line, trimmed; absent when
// empty.
std::optional<std::string> message_subject(std::string_view message) {
  // Without a blank line, find gives npos and the whole message is kept. "Fix\nparser\n\nDetails"
  // becomes "Fix parser"; a message that opens with a blank line has no subject.
  message = message.substr(0, message.find("\n\n"));
  std::string line(message);
  std::ranges::replace(line, '\n', ' ');
  const std::string text = support::decode_utf8_lossy(line);
  const std::string_view trimmed = support::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// A signed tag's message without its signature: git cuts it at the last line that starts one.
std::string_view without_signature(std::string_view message) {
  static constexpr std::string_view starts[] = {"-----BEGIN PGP SIGNATURE-----", "-----BEGIN PGP MESSAGE-----",
                                                "-----BEGIN SIGNED MESSAGE-----", "-----BEGIN SSH SIGNATURE-----"};
  // Starting at the full size leaves an unsigned message whole. Each later match overwrites the
  // cut, so the last marker at the start of a line wins, and earlier ones stay in the text.
  std::size_t cut = message.size();
  for (std::size_t line = 0; line < message.size();) {
    if (std::ranges::any_of(starts, [&](std::string_view start) { return message.substr(line).starts_with(start); }))
      cut = line;
    const std::size_t end = message.find('\n', line);
    line = end == std::string_view::npos ? message.size() : end + 1;
  }
  return message.substr(0, cut);
}

// The subject of the annotated tag's message, or of the commit a lightweight tag names.
std::optional<std::string> tag_message(git_repository& repository, const git_oid& target) {
  git_object* found = nullptr;
  if (git_object_lookup(&found, &repository, &target, GIT_OBJECT_ANY) < 0) return std::nullopt;
  // Owns the object until return; the message pointers below point into it, so the subject is
  // copied out as a string.
  const ObjectPtr object(found);
  if (git_object_type(object.get()) == GIT_OBJECT_TAG) {
    const char* message = git_tag_message(reinterpret_cast<git_tag*>(object.get()));
    if (message == nullptr) return std::nullopt;
    return message_subject(without_signature(message));
  }
  // A tag may also name a tree or a blob, which has no message.
  if (git_object_type(object.get()) != GIT_OBJECT_COMMIT) return std::nullopt;
  const char* message = git_commit_message(reinterpret_cast<git_commit*>(object.get()));
  if (message == nullptr) return std::nullopt;
  return message_subject(message);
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
                    .hash = short_object_id(**repository, reference.target),
                    .message = tag_message(**repository, reference.target)});
  }
  // "Greater" as the sort's order puts the highest first: v1.10 comes before v1.9, because the
  // longer digit run wins.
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
