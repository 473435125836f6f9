#pragma once
// The fields of a commit object as the history and the commit details show them: people after the
// mailmap, dates in the commit's own offset, the message's title and body, and the signature kind.

#include <git2.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "library_error.h"
#include "library_handles.h"

namespace pelmor::git::inprocess {

// The repository's mailmap, read from git's sources as git reads them; none when it cannot be
// made, so that people keep their own names.
MailmapPtr load_mailmap(git_repository& repository);

// The name and e-mail of the commit's "author" or "committer" line, split as git splits it, after
// the mailmap (matched as git matches, whatever the case).
std::pair<std::string, std::string> mailmap_identity(const git_mailmap* mailmap, const git_commit& commit,
                                                     const char* field);

// The raw time of a signature ("1714566605 +0200") as "2024-05-01T14:30:05+02:00", in its own
// offset; the raw text itself when it does not parse.
std::string format_signature_time(std::string_view raw_time);

// The date of the commit's "author" or "committer" line, as format_signature_time writes it.
std::expected<std::string, LibraryError> signature_date(const git_commit& commit, const char* field);

// A message split at its first blank line (a line break followed directly by another): the title
// before it, trimmed, and the body after it.
struct CommitMessageParts {
  std::string title;
  std::string body;
};
CommitMessageParts split_commit_message(std::string_view message);

// "ssh" or "gpg" for a commit with a "gpgsig" header, none for an unsigned one.
std::expected<std::optional<std::string>, LibraryError> signature_key_type(const git_commit& commit);

}  // namespace pelmor::git::inprocess
