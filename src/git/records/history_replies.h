#pragma once
// The replies of the commands that list and inspect history: the rows of the history list with their
// reference decorations, signature verification results, the details and changed files of one
// commit, the markers of the local and upstream heads and the saved message of an unfinished commit.
// Only ever written; every optional field is written as null, every list as an array.
// Full hash: the full object name in lower-case hexadecimal. Short hash: as Git abbreviates it, at
// least 7 digits. Strict ISO date: ISO 8601 in the commit's own time zone, with its offset.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "support/record_description.h"

namespace pelmor::git {

// What a reference that decorates a commit is, in the order decorations are listed.
enum class CommitRefKind { local_branch, remote_branch, tag };

// The signature of a commit: `signed_commit` (history rows only) says it carries one that was not
// checked; the others are outcomes of a check.
enum class SignatureStatus {
  none,               // no signature, or no outcome
  signed_commit,      // "signed"
  verified,           // good signature from a trusted key
  unknown_trust,      // good signature from a key of unknown validity
  expired_signature,  // good signature that has expired
  expired_key,        // good signature made by a key that has expired
  revoked_key,        // good signature made by a revoked key
  unknown_key,        // cannot be checked: the key is missing
  bad,                // bad signature
};

// A branch or tag that points at a commit.
struct CommitRefDecoration {
  std::string name;  // short name: without refs/heads/, refs/remotes/ or refs/tags/
  CommitRefKind kind = CommitRefKind::local_branch;

  friend bool operator==(const CommitRefDecoration&, const CommitRefDecoration&) = default;
};

// One row of the history list; also the element of a commit search's matches.
struct CommitHistoryItem {
  std::string hash;  // full
  std::string short_hash;
  std::string author;  // after the mailmap
  std::string author_email;
  std::string date;     // strict ISO: the author date, or the committer date when the settings say so
  std::string message;  // the subject line
  std::vector<std::string> parent_hashes;                    // first parent first
  std::vector<CommitRefDecoration> ref_decorations;          // in order_ref_decorations' order; empty in searches
  SignatureStatus signature_status = SignatureStatus::none;  // signed_commit or none
  std::optional<std::string> key_type;                       // "ssh" or "gpg" for a signed commit
};

// The outcome of checking one requested commit's signature.
struct CommitVerification {
  std::string hash;  // exactly as the request gave it
  SignatureStatus status = SignatureStatus::none;
  std::optional<std::string> signer;       // trimmed; absent when empty
  std::optional<std::string> fingerprint;  // of the signing key, else its id; trimmed, absent when empty

  friend bool operator==(const CommitVerification&, const CommitVerification&) = default;
};

// A trailer line of a commit message ("Signed-off-by: A <a@b>").
struct CommitTrailer {
  std::string key;    // the part before the first colon
  std::string value;  // the trimmed text after it

  friend bool operator==(const CommitTrailer&, const CommitTrailer&) = default;
};

// The full information of one commit.
struct CommitDetails {
  std::string hash;
  std::string author;
  std::string author_email;
  std::string author_date;  // strict ISO
  std::string committer;
  std::string committer_email;
  std::string committer_date;  // strict ISO
  std::string body;            // without the subject line and the trailers (split_commit_body)
  std::vector<std::string> parent_hashes;
  std::vector<std::string> tags;  // tags that point at the commit, in Git's order
  std::vector<CommitTrailer> trailers;
};

// One file a commit changed.
struct CommitFileItem {
  std::string path;    // relative to the working folder
  std::string status;  // "added", "copied", "deleted", "renamed" or "modified"
};

// Where the local head and the upstream of the current branch stand. Anything that does not resolve
// is absent, never an error.
struct CommitMarkers {
  std::optional<std::string> local_head;          // full hash of HEAD
  std::optional<std::string> upstream_head;       // full hash of the upstream's tip
  std::optional<std::string> upstream_ref;        // the upstream's short name ("origin/main")
  std::optional<std::string> local_head_message;  // HEAD's whole message, trimmed: what amending starts from
};

// The message of an unfinished commit that Git left in COMMIT_EDITMSG.
struct CommitMessageRecovery {
  std::string message;           // without comment lines, trimmed; never empty
  std::uint64_t updated_at = 0;  // modification time in milliseconds since the epoch; 0 when unknown
};

// Sorts decorations by kind (local branches, remote-tracking branches, tags), then by name in byte
// order, and drops a name listed twice for one kind.
void order_ref_decorations(std::vector<CommitRefDecoration>& decorations);

// The status for Git's signature check letter (%G?): G, U, X, Y, R, E and B; any other text, "N"
// and the empty one among them, is none.
SignatureStatus signature_status_of_check_letter(std::string_view letter);

// A commit body split into its text and its closing block of trailers.
struct CommitBodyParts {
  std::string text;                     // the body without the trailer block and without blank lines at either end
  std::vector<CommitTrailer> trailers;  // in message order
};

// Splits the body (the message after its subject paragraph) as git finds trailers: in the last
// paragraph, when every line of it is a trailer ("Key: value", a key of ASCII letters, digits and
// hyphens at the line's start) or one is git's own (Signed-off-by, "cherry picked from") and a
// quarter are; a line that starts with a blank continues the one above. Comments, empty lines and
// an old "Conflicts:" list at the end are passed over.
CommitBodyParts split_commit_body(std::string_view body);

constexpr auto json_description(std::type_identity<CommitRefKind>) {
  using enum CommitRefKind;
  return support::enumeration<CommitRefKind>(
      {{local_branch, "localBranch"}, {remote_branch, "remoteBranch"}, {tag, "tag"}});
}

constexpr auto json_description(std::type_identity<SignatureStatus>) {
  using enum SignatureStatus;
  return support::enumeration<SignatureStatus>({{none, "none"},
                                                {signed_commit, "signed"},
                                                {verified, "verified"},
                                                {unknown_trust, "unknownTrust"},
                                                {expired_signature, "expiredSignature"},
                                                {expired_key, "expiredKey"},
                                                {revoked_key, "revokedKey"},
                                                {unknown_key, "unknownKey"},
                                                {bad, "bad"}});
}

constexpr auto json_description(std::type_identity<CommitRefDecoration>) {
  using R = CommitRefDecoration;
  using support::field;
  return support::record<R>("CommitRefDecoration", field("name", &R::name), field("kind", &R::kind));
}

constexpr auto json_description(std::type_identity<CommitHistoryItem>) {
  using R = CommitHistoryItem;
  using support::field;
  return support::record<R>(
      "CommitHistoryItem", field("hash", &R::hash), field("shortHash", &R::short_hash), field("author", &R::author),
      field("authorEmail", &R::author_email), field("date", &R::date), field("message", &R::message),
      field("parentHashes", &R::parent_hashes), field("refDecorations", &R::ref_decorations),
      field("signatureStatus", &R::signature_status), field("keyType", &R::key_type, support::null_when_absent));
}

constexpr auto json_description(std::type_identity<CommitVerification>) {
  using R = CommitVerification;
  using support::field;
  using support::null_when_absent;
  return support::record<R>("CommitVerification", field("hash", &R::hash), field("status", &R::status),
                            field("signer", &R::signer, null_when_absent),
                            field("fingerprint", &R::fingerprint, null_when_absent));
}

constexpr auto json_description(std::type_identity<CommitTrailer>) {
  using R = CommitTrailer;
  using support::field;
  return support::record<R>("CommitTrailer", field("key", &R::key), field("value", &R::value));
}

constexpr auto json_description(std::type_identity<CommitDetails>) {
  using R = CommitDetails;
  using support::field;
  return support::record<R>(
      "CommitDetails", field("hash", &R::hash), field("author", &R::author), field("authorEmail", &R::author_email),
      field("authorDate", &R::author_date), field("committer", &R::committer),
      field("committerEmail", &R::committer_email), field("committerDate", &R::committer_date), field("body", &R::body),
      field("parentHashes", &R::parent_hashes), field("tags", &R::tags), field("trailers", &R::trailers));
}

constexpr auto json_description(std::type_identity<CommitFileItem>) {
  using R = CommitFileItem;
  using support::field;
  return support::record<R>("CommitFileItem", field("path", &R::path), field("status", &R::status));
}

constexpr auto json_description(std::type_identity<CommitMarkers>) {
  using R = CommitMarkers;
  using support::field;
  using support::null_when_absent;
  return support::record<R>("CommitMarkers", field("localHead", &R::local_head, null_when_absent),
                            field("upstreamHead", &R::upstream_head, null_when_absent),
                            field("upstreamRef", &R::upstream_ref, null_when_absent),
                            field("localHeadMessage", &R::local_head_message, null_when_absent));
}

constexpr auto json_description(std::type_identity<CommitMessageRecovery>) {
  using R = CommitMessageRecovery;
  using support::field;
  return support::record<R>("CommitMessageRecovery", field("message", &R::message), field("updatedAt", &R::updated_at));
}

}  // namespace pelmor::git

// Written once, in history_replies.cpp, for every command that answers with these records.
namespace pelmor::support {
extern template std::string write_json(const std::vector<git::CommitHistoryItem>&);
extern template std::string write_json(const std::vector<git::CommitVerification>&);
extern template std::string write_json(const git::CommitDetails&);
extern template std::string write_json(const std::vector<git::CommitFileItem>&);
extern template std::string write_json(const git::CommitMarkers&);
extern template std::string write_json(const std::optional<git::CommitMessageRecovery>&);
}  // namespace pelmor::support
