#pragma once
// The records of a commit search: the events it sends to the page on `onEvent` while it runs, and
// its failure, which is also the error value start_commit_search and continue_commit_search are
// rejected with. Only ever written.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "git/records/history_replies.h"
#include "git/records/progress_sink.h"
#include "support/record_description.h"

namespace pelmor::git {

// The state of a commit search.
enum class CommitSearchStatus {
  scanning,  // the search goes on
  paused,    // stopped after a page of matches; waits for continue_commit_search
  complete,  // ended; the last event
  error,     // failed; the last event
};

enum class CommitSearchFailureCode {
  invalid_request,  // start: the session or the query is empty
  session_missing,  // continue: no search of that session can be resumed
  start_failed,     // starting git failed
  read_failed,      // reading git's output failed
  parse_failed,     // a record of git's output lacked a field
  git_failed,       // git or the repository failed
};

// Why a commit search failed: the error value of start_commit_search and continue_commit_search,
// and the `error` of a search's last event.
struct CommitSearchFailure {
  CommitSearchFailureCode code = CommitSearchFailureCode::git_failed;
  std::string details;  // may be empty
};

// What a running commit search sends on `onEvent`.
struct CommitSearchEvent {
  std::string session_id;
  std::vector<CommitHistoryItem> commits;  // the matches since the previous event
  std::uint64_t scanned_count = 0;         // commits examined so far
  CommitSearchStatus status = CommitSearchStatus::scanning;
  std::optional<CommitSearchFailure> error;  // only in an event of status `error`; omitted otherwise
};

// Send one event; best effort, as deliver_progress says.
void send_progress(const ProgressSink& sink, const CommitSearchEvent& event) noexcept;

constexpr auto json_description(std::type_identity<CommitSearchStatus>) {
  using enum CommitSearchStatus;
  return support::enumeration<CommitSearchStatus>(
      {{scanning, "scanning"}, {paused, "paused"}, {complete, "complete"}, {error, "error"}});
}

constexpr auto json_description(std::type_identity<CommitSearchFailureCode>) {
  using enum CommitSearchFailureCode;
  return support::enumeration<CommitSearchFailureCode>({{invalid_request, "COMMIT_SEARCH_INVALID_REQUEST"},
                                                        {session_missing, "COMMIT_SEARCH_SESSION_MISSING"},
                                                        {start_failed, "COMMIT_SEARCH_START_FAILED"},
                                                        {read_failed, "COMMIT_SEARCH_READ_FAILED"},
                                                        {parse_failed, "COMMIT_SEARCH_PARSE_FAILED"},
                                                        {git_failed, "COMMIT_SEARCH_GIT_FAILED"}});
}

constexpr auto json_description(std::type_identity<CommitSearchFailure>) {
  using R = CommitSearchFailure;
  using support::field;
  return support::record<R>("CommitSearchFailure", field("code", &R::code), field("details", &R::details));
}

constexpr auto json_description(std::type_identity<CommitSearchEvent>) {
  using R = CommitSearchEvent;
  using support::field;
  return support::record<R>("CommitSearchEvent", field("sessionId", &R::session_id), field("commits", &R::commits),
                            field("scannedCount", &R::scanned_count), field("status", &R::status),
                            field("error", &R::error, {.write = support::WriteRule::omitted_when_absent}));
}

}  // namespace pelmor::git

// Written once, in commit_search_records.cpp, for every operation that sends or answers with these records.
namespace pelmor::support {
extern template std::string write_json(const git::CommitSearchEvent&);
extern template std::string write_json(const git::CommitSearchFailure&);
}  // namespace pelmor::support
