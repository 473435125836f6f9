#pragma once
// The runners through which the command-line backend starts git. Each builds its process with
// git_command_with_environment, waits until git exits (there is no time-out), and reports a
// failure as a GitError: a git that cannot be found is GitNotFound, any other failure to start is
// Io, and a git that fails is CommandFailed with the command text "git " and the arguments joined
// by blanks (passwords in URLs redacted) and Git's trimmed standard error.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "git_arguments.h"
#include "git_error.h"
#include "support/process_runner.h"

namespace pelmor::git {

// The central runner. Succeeds on status 0, or on a normal exit with a code in `allowed_exit_codes`
// (an end by signal always fails). Returns standard output with only trailing '\r' and '\n'
// removed. Without `optional_locks`, git takes none of its optional locks (GIT_OPTIONAL_LOCKS=0),
// for reads while another git may be working. Standard error in a failure carries an
// authentication hint when it looks like one.
std::expected<std::string, GitError> run_git_allow_exit_codes_with_optional_locks(
    const GitArgumentList& args, const std::optional<std::filesystem::path>& working_directory,
    const std::vector<int>& allowed_exit_codes, bool optional_locks);

// The central runner, optional locks allowed, on `overrides` (such as "-c" and an assignment)
// followed by `args`; the overrides are part of a failure's command text.
std::expected<std::string, GitError> run_git_with_overrides_allow_exit_codes(
    const GitArgumentList& overrides, const GitArgumentList& args, const std::filesystem::path& working_directory,
    const std::vector<int>& allowed_exit_codes);

// Standard output exactly as git wrote it (NUL-separated lists, file contents). Status 0 only.
std::expected<std::string, GitError> run_git_bytes(const GitArgumentList& args,
                                                   const std::filesystem::path& working_directory);

// Runs with GIT_INDEX_FILE set to `index_file`. Status 0 only; returns standard output with all
// trailing white space removed. A failure's standard error carries no authentication hint.
std::expected<std::string, GitError> run_git_with_index(const std::filesystem::path& working_directory,
                                                        const std::filesystem::path& index_file,
                                                        const GitArgumentList& args);

// Feeds `input` to git's standard input while its output is read, so neither side can block the
// other. Status 0 only; returns standard output with all trailing white space removed.
std::expected<std::string, GitError> run_git_with_stdin(const GitArgumentList& args,
                                                        const std::filesystem::path& working_directory,
                                                        std::string_view input);

// run_git_with_index on `args` followed by "--pathspec-from-file=<file>" and
// "--pathspec-file-nul", the file holding `paths` as literal pathspecs. The file is removed when
// the run ends. A path holding a NUL byte is refused: it would split into two pathspecs.
std::expected<std::string, GitError> run_git_index_paths(const std::filesystem::path& working_directory,
                                                         const std::filesystem::path& index_file,
                                                         const GitArgumentList& args,
                                                         const std::vector<std::string>& paths);

// Starts git on `overrides` followed by `args` and returns without waiting for it.
std::expected<void, GitError> spawn_git_with_overrides(const GitArgumentList& overrides, const GitArgumentList& args,
                                                       const std::filesystem::path& working_directory);

// Starts `command` detached, its streams on the null device; a thread of its own reaps it.
// `label` names it in the line written to standard error should waiting for it fail.
std::expected<void, GitError> spawn_command_and_reap(const support::ProcessOptions& command, std::string label);

// The object name `revision` resolves to in `working_directory`, or nothing when git cannot
// resolve it. A revision that starts with '-' resolves to nothing.
std::optional<std::string> try_rev_parse(const std::filesystem::path& working_directory, std::string_view revision);

}  // namespace pelmor::git
