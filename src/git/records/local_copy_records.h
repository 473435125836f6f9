#pragma once
// The records of a local copy: the progress it sends to the page while it runs, its result, and
// its error, which is also the error value the page's call is rejected with. Only ever written; the
// progress carries its tag key first.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "git/records/progress_sink.h"
#include "support/record_description.h"

namespace pelmor::git {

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

// Send one progress record; best effort, as deliver_progress says.
void send_progress(const ProgressSink& sink, const LocalCopyProgress& progress) noexcept;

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

}  // namespace pelmor::git

// Written once, in local_copy_records.cpp, for every operation that sends or answers with these records.
namespace pelmor::support {
extern template std::string write_json(const git::LocalCopyProgress&);
extern template std::string write_json(const git::LocalCopyResult&);
extern template std::string write_json(const git::LocalCopyError&);
}  // namespace pelmor::support
