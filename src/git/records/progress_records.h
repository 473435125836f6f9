#pragma once
// The records long operations send to the page while they run (on the channel the page passed as
// `onProgress` or `onEvent`), the result and error records of the local copy, and the error record of
// commit search. Only ever written; a record with several forms carries its tag key first.
// LocalCopyError and CommitSearchFailure are also the error values the page's call is rejected with.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "git/records/history_replies.h"
#include "support/record_description.h"

namespace pelmor::git {

// The output stream of the git process that a piece of output came from.
enum class CommitOutputStream { standard_output, standard_error };

// A piece of a Git run's output, decoded and without terminal control sequences. The one piece
// with `truncated` set has an empty text and marks where the captured output was cut.
struct CommitOutputEvent {
  CommitOutputStream stream = CommitOutputStream::standard_output;
  std::string text;
  bool truncated = false;
};

// The run's trace shows that Git started a hook.
struct HookStartedEvent {
  std::string hook_name;
};

// The run's trace shows that a hook ended.
struct HookFinishedEvent {
  std::string hook_name;
  std::optional<std::int32_t> exit_status;  // absent when the trace gives none
};

// Progress of an operation that can run Git hooks: "output", "hookStarted" or "hookFinished".
struct CommitProgressEvent {
  std::variant<CommitOutputEvent, HookStartedEvent, HookFinishedEvent> value;
};

// The phases of a local copy. A complete-repository copy goes through preparing, cloning and
// finalising; a files-only copy through preparing, scanning, copying, initialising and finalising.
enum class LocalCopyProgressPhase {
  preparing,     // the request is checked and the working folder prepared
  scanning,      // the source's working files are listed
  cloning,       // git clones the source
  copying,       // each working file is copied
  initialising,  // a repository is set up in the copy
  finalising,    // the result is moved to the destination
  rolling_back,  // moving the result failed and the previous state is being restored
};

struct LocalCopyPhaseEvent {
  LocalCopyProgressPhase phase = LocalCopyProgressPhase::preparing;
};

// A line git clone printed on its standard error, trimmed; never empty.
struct LocalCopyOutputEvent {
  std::string line;
};

// Progress of local_copy_repo: "phase" or "externalOutput".
struct LocalCopyProgress {
  std::variant<LocalCopyPhaseEvent, LocalCopyOutputEvent> value;
};

enum class LocalCopyWarningCode {
  backup_cleanup_failed,  // the copy is in place, but removing a temporary folder of it failed
};

// A problem after the copy succeeded.
struct LocalCopyWarning {
  LocalCopyWarningCode code = LocalCopyWarningCode::backup_cleanup_failed;
  std::optional<std::string> path;
  std::optional<std::string> detail;
};

// The reply of a successful local_copy_repo.
struct LocalCopyResult {
  std::string destination_path;  // the folder that now holds the copy
  std::string backend;           // the backend label: the local copy runs git
  std::optional<LocalCopyWarning> warning;
};

// Why a local copy failed, written as the codes in the comments.
enum class LocalCopyErrorCode {
  busy,                   // "busy": another clone or local copy runs in this process
  invalid_source,         // "invalidSource"
  overlapping_paths,      // "overlappingPaths": one folder is or lies inside the other
  invalid_destination,    // "invalidDestination"
  invalid_branch,         // "invalidBranch"
  destination_exists,     // "destinationExists"
  destination_changed,    // "destinationChanged": changed on disk while the copy was prepared
  bare_repository,        // "bareRepository"
  external_worktree,      // "externalWorktree": its core.worktree points elsewhere
  submodule_unavailable,  // "submoduleUnavailable"
  symlink_failure,        // "symlinkFailure"
  unsupported_file_type,  // "unsupportedFileType"
  git_failure,            // "gitFailure"
  filesystem_failure,     // "filesystemFailure"
  cancelled,              // "cancelled"
  rollback_failure,       // "rollbackFailure": restoring the previous state failed as well
  feature_disabled,       // "featureDisabled": the local copy is switched off in the settings
};

// The error value of a failed local_copy_repo.
struct LocalCopyError {
  LocalCopyErrorCode code = LocalCopyErrorCode::filesystem_failure;
  std::optional<std::string> path;    // the path concerned, as lossy UTF-8 text
  std::optional<std::string> detail;  // the cause, such as the operating system's error text
};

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

// Where an operation hands the records it sends to the page: one compact JSON text each.
using ProgressSink = std::function<void(std::string json)>;

// Send one record each. Delivery is best effort: without a sink, or when the sink fails because the
// page has gone, the record is dropped and the operation goes on.
void send_progress(const ProgressSink& sink, const CommitProgressEvent& event) noexcept;
void send_progress(const ProgressSink& sink, const LocalCopyProgress& progress) noexcept;
void send_progress(const ProgressSink& sink, const CommitSearchEvent& event) noexcept;

constexpr auto json_description(std::type_identity<CommitOutputStream>) {
  using enum CommitOutputStream;
  return support::enumeration<CommitOutputStream>({{standard_output, "stdout"}, {standard_error, "stderr"}});
}

constexpr auto json_description(std::type_identity<CommitOutputEvent>) {
  using R = CommitOutputEvent;
  using support::field;
  return support::record<R>("CommitOutputEvent", field("stream", &R::stream), field("text", &R::text),
                            field("truncated", &R::truncated));
}

constexpr auto json_description(std::type_identity<HookStartedEvent>) {
  return support::record<HookStartedEvent>("HookStartedEvent",
                                           support::field("hookName", &HookStartedEvent::hook_name));
}

constexpr auto json_description(std::type_identity<HookFinishedEvent>) {
  using R = HookFinishedEvent;
  using support::field;
  return support::record<R>("HookFinishedEvent", field("hookName", &R::hook_name),
                            field("exitStatus", &R::exit_status, support::null_when_absent));
}

constexpr auto json_description(std::type_identity<CommitProgressEvent>) {
  using R = CommitProgressEvent;
  using support::form;
  return support::tagged<R>("event", &R::value, form<CommitOutputEvent>("output"),
                            form<HookStartedEvent>("hookStarted"), form<HookFinishedEvent>("hookFinished"));
}

constexpr auto json_description(std::type_identity<LocalCopyProgressPhase>) {
  using enum LocalCopyProgressPhase;
  return support::enumeration<LocalCopyProgressPhase>({{preparing, "preparing"},
                                                       {scanning, "scanning"},
                                                       {cloning, "cloning"},
                                                       {copying, "copying"},
                                                       {initialising, "initialising"},
                                                       {finalising, "finalising"},
                                                       {rolling_back, "rollingBack"}});
}

constexpr auto json_description(std::type_identity<LocalCopyPhaseEvent>) {
  return support::record<LocalCopyPhaseEvent>("LocalCopyPhaseEvent",
                                              support::field("phase", &LocalCopyPhaseEvent::phase));
}

constexpr auto json_description(std::type_identity<LocalCopyOutputEvent>) {
  return support::record<LocalCopyOutputEvent>("LocalCopyOutputEvent",
                                               support::field("line", &LocalCopyOutputEvent::line));
}

constexpr auto json_description(std::type_identity<LocalCopyProgress>) {
  using R = LocalCopyProgress;
  return support::tagged<R>("kind", &R::value, support::form<LocalCopyPhaseEvent>("phase"),
                            support::form<LocalCopyOutputEvent>("externalOutput"));
}

constexpr auto json_description(std::type_identity<LocalCopyWarningCode>) {
  return support::enumeration<LocalCopyWarningCode>(
      {{LocalCopyWarningCode::backup_cleanup_failed, "backupCleanupFailed"}});
}

// LocalCopyWarning and LocalCopyError: a code, then the path and the cause, each written as null when absent.
template <typename R>
consteval auto coded_problem_description(std::string_view name) {
  using support::field;
  using support::null_when_absent;
  return support::record<R>(name, field("code", &R::code), field("path", &R::path, null_when_absent),
                            field("detail", &R::detail, null_when_absent));
}

constexpr auto json_description(std::type_identity<LocalCopyWarning>) {
  return coded_problem_description<LocalCopyWarning>("LocalCopyWarning");
}

constexpr auto json_description(std::type_identity<LocalCopyResult>) {
  using R = LocalCopyResult;
  using support::field;
  return support::record<R>("LocalCopyResult", field("destinationPath", &R::destination_path),
                            field("backend", &R::backend), field("warning", &R::warning, support::null_when_absent));
}

constexpr auto json_description(std::type_identity<LocalCopyErrorCode>) {
  using enum LocalCopyErrorCode;
  return support::enumeration<LocalCopyErrorCode>({{busy, "busy"},
                                                   {invalid_source, "invalidSource"},
                                                   {overlapping_paths, "overlappingPaths"},
                                                   {invalid_destination, "invalidDestination"},
                                                   {invalid_branch, "invalidBranch"},
                                                   {destination_exists, "destinationExists"},
                                                   {destination_changed, "destinationChanged"},
                                                   {bare_repository, "bareRepository"},
                                                   {external_worktree, "externalWorktree"},
                                                   {submodule_unavailable, "submoduleUnavailable"},
                                                   {symlink_failure, "symlinkFailure"},
                                                   {unsupported_file_type, "unsupportedFileType"},
                                                   {git_failure, "gitFailure"},
                                                   {filesystem_failure, "filesystemFailure"},
                                                   {cancelled, "cancelled"},
                                                   {rollback_failure, "rollbackFailure"},
                                                   {feature_disabled, "featureDisabled"}});
}

constexpr auto json_description(std::type_identity<LocalCopyError>) {
  return coded_problem_description<LocalCopyError>("LocalCopyError");
}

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

// Written once, in progress_records.cpp, for every operation that sends or answers with these records.
namespace pelmor::support {
extern template std::string write_json(const git::CommitProgressEvent&);
extern template std::string write_json(const git::LocalCopyProgress&);
extern template std::string write_json(const git::LocalCopyResult&);
extern template std::string write_json(const git::LocalCopyError&);
extern template std::string write_json(const git::CommitSearchEvent&);
extern template std::string write_json(const git::CommitSearchFailure&);
}  // namespace pelmor::support
