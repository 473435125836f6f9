#pragma once
// What every step of a local copy shares: its error and warning values, the texts of system
// errors, its progress phases, the operation's own cancel flag, and the ".git" name test.

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/records/progress_records.h"
#include "support/process_runner.h"

namespace pelmor::git::local_copy {

// Set by the operation's cancel watch; every cancellable step reads it, none resets it.
using OperationCancel = std::shared_ptr<const std::atomic<bool>>;

inline bool is_cancelled(const OperationCancel& cancel) { return cancel && cancel->load(); }

// Success with an optional warning, or the copy's error.
using LocalCopyOutcome = std::expected<std::optional<git::LocalCopyWarning>, git::LocalCopyError>;
using LocalCopyStep = std::expected<void, git::LocalCopyError>;

// The error with `code`; a path becomes text with ill-formed UTF-8 replaced.
git::LocalCopyError local_copy_error(git::LocalCopyErrorCode code,
                                     const std::optional<std::filesystem::path>& path = std::nullopt,
                                     std::optional<std::string> detail = std::nullopt);
git::LocalCopyError cancelled_error();

// A file-system failure at `path` with the system's message for `number`.
git::LocalCopyError filesystem_error(const std::filesystem::path& path, int number);

// `path` as text, ill-formed UTF-8 replaced by U+FFFD.
std::string lossy_path_text(const std::filesystem::path& path);

// Sends the phase at once; a page that has gone changes nothing.
void send_local_copy_phase(const git::ProgressSink& progress, git::LocalCopyProgressPhase phase);

// The name ".git" in any ASCII case; a name that is not UTF-8 never is.
bool is_git_name(std::string_view name);

// Runs git with `arguments` in `working_directory` (empty: this process's) to its end, both
// streams captured: a read under the rule of git/repository_programs.h, since a copy's source may
// be anyone's repository.
std::expected<support::ProcessOutput, support::ProcessError> run_copy_git(
    std::vector<std::string> arguments, const std::filesystem::path& working_directory = {});

// A folder or file name that is neither "." nor "..".
bool is_listed_name(std::string_view name);

}  // namespace pelmor::git::local_copy
