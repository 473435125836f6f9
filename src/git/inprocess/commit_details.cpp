/*
 * Reads one commit's details through the library and chooses between three outcomes: the details,
 * an error for the caller, or a hand-over to the command line. read_commit_details makes that
 * choice, returning LeftToGit for repositories or commits the library would read differently and
 * LibraryError for real failures, which get_commit_details reports without a second attempt. The
 * checks that hand over come before any field is filled, so a reply is never put together from
 * both sources.
 */
#include "commit_details.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <variant>

#include "commit_fields.h"
#include "library_handles.h"
#include "reference_listing.h"
#include "repository.h"
#include "support/utf8_decoder.h"
#include "support/white_space.h"

namespace pelmor::git::inprocess {

namespace {

// Checks the length first because git_oid_fromstrn also takes shorter text and fills the rest with
// zeros: "abc123" would become a full id that names some other object, or none. Abbreviated ids
// and names such as "HEAD" are therefore errors here, not looked up.
std::expected<git_oid, LibraryError> full_commit_id(std::string_view text) {
  // The unsigned char parameter keeps bytes above 127 from reaching isxdigit as negative values,
  // for which its behaviour is undefined.
  const bool hexadecimal = std::ranges::all_of(text, [](unsigned char c) { return std::isxdigit(c) != 0; });
  if (text.size() != GIT_OID_HEXSZ || !hexadecimal) {
    return std::unexpected(
        invalid_library_input("not a full commit id of 40 hexadecimal digits: " + std::string(text)));
  }
  git_oid id{};
  if (const int code = git_oid_fromstrn(&id, text.data(), text.size()); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  return id;
}

// What the library reads otherwise than git: the details are git's to give.
struct LeftToGit {};

std::expected<CommitDetails, std::variant<LibraryError, LeftToGit>> read_commit_details(
    const CommitDetailsRequest& request) {
  auto repository = discover_repository(request.repo_path);
  if (!repository) {
    // Only an unreadable repository format goes to git; other failures to open, such as a path
    // without a repository, are final errors.
    if (is_unreadable_format(repository.error())) return std::unexpected(LeftToGit{});
    return std::unexpected(std::move(repository.error()));
  }
  git_repository& opened = **repository;
  // Asked before the commit is looked up, since with rewritten history the library's answer for
  // the same id could differ from git's.
  if (history_rewritten(opened)) return std::unexpected(LeftToGit{});
  auto id = full_commit_id(support::trim_white_space(request.commit_hash));
  if (!id) return std::unexpected(std::move(id.error()));
  git_commit* found = nullptr;
  if (const int code = git_commit_lookup(&found, &opened, &*id); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  const CommitPtr commit(found);
  if (foreign_message_encoding(*commit)) return std::unexpected(LeftToGit{});
  const MailmapPtr mailmap = load_mailmap(opened);

  CommitDetails details{.hash = oid_text(*id)};
  const git_signature* author = git_commit_author(commit.get());
  const git_signature* committer = git_commit_committer(commit.get());
  // Both signatures serve only for this check; the names, addresses and dates below are read from
  // the commit by field name.
  if (author == nullptr || committer == nullptr) {
    return std::unexpected(invalid_library_input("the commit " + details.hash + " lacks its author or committer"));
  }
  std::tie(details.author, details.author_email) = mailmap_identity(mailmap.get(), *commit, "author");
  std::tie(details.committer, details.committer_email) = mailmap_identity(mailmap.get(), *commit, "committer");
  auto author_date = signature_date(*commit, "author");
  if (!author_date) return std::unexpected(std::move(author_date.error()));
  auto committer_date = signature_date(*commit, "committer");
  if (!committer_date) return std::unexpected(std::move(committer_date.error()));
  details.author_date = std::move(*author_date);
  details.committer_date = std::move(*committer_date);

  const unsigned int parents = git_commit_parentcount(commit.get());
  for (unsigned int parent = 0; parent < parents; ++parent) {
    details.parent_hashes.push_back(oid_text(*git_commit_parent_id(commit.get(), parent)));
  }
  const char* message = git_commit_message(commit.get());
  // Two splits in order: the first sets the subject apart and only its body goes on, the second
  // parts the trailers from the remaining text. A null message is treated as empty.
  CommitBodyParts body =
      split_commit_body(split_commit_message(support::decode_utf8_lossy(message ? message : "")).body);
  details.body = std::move(body.text);
  details.trailers = std::move(body.trailers);

  // A commit without tags gives an empty list, but a failure to list the references fails the
  // whole request, even with all other fields filled.
  auto tags = collect_commit_tags(opened, *id);
  if (!tags) return std::unexpected(std::move(tags.error()));
  details.tags = std::move(*tags);
  return details;
}

// As git's tag --points-at: a tag names the commit itself, or is an annotated tag of it; a tag of
// that tag is not listed.
bool points_at(git_repository& repository, const git_oid& target, const git_oid& commit) {
  if (git_oid_equal(&target, &commit)) return true;
  git_tag* found = nullptr;
  if (git_tag_lookup(&found, &repository, &target) < 0) return false;
  const TagPtr tag(found);
  return git_oid_equal(git_tag_target_id(tag.get()), &commit);
}

}  // namespace

// Goes through every reference of the repository and may look up an object for each tag, so the
// cost grows with the number of tags. The names keep the order of list_references.
std::expected<std::vector<std::string>, LibraryError> collect_commit_tags(git_repository& repository,
                                                                          const git_oid& commit) {
  auto references = list_references(repository);
  if (!references) return std::unexpected(std::move(references.error()));
  std::vector<std::string> tags;
  for (const auto& reference : *references) {
    if (!reference.starts_with(tag_prefix)) continue;
    if (points_at(repository, reference.target, commit)) tags.emplace_back(reference.short_name());
  }
  return tags;
}

std::expected<CommitDetails, GitError> get_commit_details(const CommitDetailsRequest& request,
                                                          const GitOperationHandler& command_line) {
  auto details = read_commit_details(request);
  if (details) return std::move(*details);
  // The variant's other alternative is LeftToGit, so reaching the last line means git must answer
  // the original request.
  if (const auto* error = std::get_if<LibraryError>(&details.error())) return std::unexpected(gix_error(*error));
  return command_line.get_commit_details(request);
}

}  // namespace pelmor::git::inprocess
