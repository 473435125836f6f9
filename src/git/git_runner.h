#pragma once
// The one runner through which the command-line backend starts git and waits for it. It builds
// the process with git_command_with_environment, waits until git exits (there is no time-out),
// and reports a failure as a GitError: a git that cannot be found is GitNotFound, any other
// failure to start (and a stopped run) is Io, and a git that fails is CommandFailed with the
// command text "git " and the arguments joined by blanks (passwords in URLs redacted) and Git's
// trimmed standard error. No run starts the repository's fsmonitor hook, and a read starts none of
// the programs the repository's own configuration names (repository_programs.h).
//
// Every run says what it is for: a read for the window, under that rule, or a run the user asked
// for, with the repository's own settings. The mark has no default, so a run cannot leave it out.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "git_arguments.h"
#include "git_error.h"
#include "repository_programs.h"
#include "support/process_runner.h"

namespace pelmor::git {

// How run_git hands over what git wrote to its standard output.
enum class GitOutputForm {
  text,          // as UTF-8 (ill-formed bytes replaced), only trailing '\r' and '\n' removed: blanks stay
  trimmed_text,  // as UTF-8, all trailing white space removed
  bytes,         // exactly as git wrote them (NUL-separated lists, file contents)
};

// What a git run is for.
enum class GitRunPurpose {
  read,       // the window's own look at the repository: under the rule of repository_programs.h,
              // optional locks off; also a write of this program's own (a temporary index), and
              // every run the program starts by itself, the automatic fetch among them, which
              // reaches a remote only as transport_settings.h allows
  requested,  // a run the user asked for (a commit, a merge, a branch switch, a push, staging,
              // the hooks and tools the user starts): the repository's programs and hooks run
};

// A run's purpose, named at every run: it has no default value.
struct GitRunKind {
  constexpr GitRunKind(GitRunPurpose value) : purpose(value) {}  // NOLINT(google-explicit-constructor)
  static constexpr GitRunPurpose read = GitRunPurpose::read;
  static constexpr GitRunPurpose requested = GitRunPurpose::requested;
  bool operator==(const GitRunKind&) const = default;
  GitRunPurpose purpose;
};

// One run of git and what is wanted of it. The other defaults fit a plain read of the repository.
struct GitRun {
  GitRunKind kind;                              // what the run is for; always given
  GitArgumentList arguments{};                  // after the program; "-c" overrides first, as git wants them
  std::filesystem::path working_directory{};    // empty: this program's
  std::vector<int> allowed_exit_codes{};        // besides 0, exit codes that still succeed; an end by signal never does
  bool optional_locks = true;                   // false: GIT_OPTIONAL_LOCKS=0, for reads while another git may work
  std::filesystem::path index_file{};           // set: GIT_INDEX_FILE, to work on an index other than the repository's
  EnvironmentPairs environment{};               // further variables of this run's process alone
  std::optional<std::string> standard_input{};  // written while the output is read; nullopt: the null device
  GitOutputForm output = GitOutputForm::text;   // how standard output is handed over
  bool authentication_hint = true;              // a failure's standard error says how to mend a login it looks like
  std::stop_token stop{};                       // once requested, git's process group is ended; the run fails as Io
  // For a read: what read_programs found already, so that the runs of one read share one look-up;
  // nullopt: the run looks it up itself. A run the user asked for always looks its own up.
  std::optional<ReadPrograms> shared_programs{};
};

// One run of git whose output the caller reads as it comes, or whose end it reads as the process
// gave it (exit code, signal, both streams, a limit reached): the process run_git starts for the
// same kind, folder and variables, bounded as a run that talks to a remote is, without run_git's
// reading of the output. A run that ends as silent (its remote stopped answering) has the text that
// says so, naming the remote, as its error's message. The defaults fit a plain read of the
// repository.
struct GitStreamRun {
  GitRunKind kind;                              // what the run is for; always given
  GitArgumentList arguments{};                  // after the program; "-c" overrides first
  std::filesystem::path working_directory{};    // empty: this program's
  EnvironmentPairs environment{};               // further variables of this run's process alone
  std::optional<std::string> standard_input{};  // nullopt: the null device
  std::optional<std::size_t> stdout_limit{};    // set: a run that prints more ends as output_too_large
  bool discard_stderr = false;                  // standard error goes to the null device, unread
  // The settings of the run's kind already looked up (for a read, what read_programs found; for a
  // requested run, requested_programs_from_listings); nullopt: the run looks them up itself.
  std::optional<ReadPrograms> shared_programs{};
};

// Runs git to its end, handing its output to `callbacks` as it comes.
std::expected<support::ProcessOutput, support::ProcessError> run_git_streaming(
    const GitStreamRun& run, const support::StreamCallbacks& callbacks = {}, std::stop_token stop = {});

// Runs git to its end, handing its output to `callbacks` line by line.
std::expected<support::ProcessOutput, support::ProcessError> run_git_by_lines(const GitStreamRun& run,
                                                                              const support::LineCallbacks& callbacks,
                                                                              std::stop_token stop = {});

// Starts git for a reader that takes its output at its own pace (support::PacedProcess).
std::expected<std::unique_ptr<support::PacedProcess>, support::ProcessError> start_git_paced(const GitStreamRun& run,
                                                                                             std::size_t error_limit);

// Runs git to its end and returns its standard output in `run.output`'s form.
std::expected<std::string, GitError> run_git(const GitRun& run);

// How a run that succeeded by its allowed exit codes ended.
struct GitRunEnd {
  std::string output;                 // standard output in the run's form
  std::int32_t exit_code = 0;         // 0 or one of the allowed codes
  std::optional<GitError> refusal{};  // for an allowed code other than 0: the error run_git would have
                                      // given without it, so that a caller who finds git did nothing
                                      // can answer with git's own words
};

// run_git, keeping the exit code and, when it is not 0, git's standard error.
std::expected<GitRunEnd, GitError> run_git_to_end(const GitRun& run);

// run_git on `run.arguments` followed by "--pathspec-from-file=<file>" and "--pathspec-file-nul",
// the file holding `paths` as literal pathspecs, so that a list of any length and any characters
// reaches git whole. The file is made in `folder` (empty: support::temporary_directory()) and
// removed when the run ends. A path holding a NUL byte is refused: it would split into two
// pathspecs.
std::expected<std::string, GitError> run_git_with_pathspec_file(GitRun run, const std::vector<std::string>& paths,
                                                                const std::filesystem::path& folder = {});

// Starts git on `overrides` followed by `args` and returns without waiting for it: a tool the user
// asked for, so the run is a requested one.
std::expected<void, GitError> spawn_git_with_overrides(const GitArgumentList& overrides, const GitArgumentList& args,
                                                       const std::filesystem::path& working_directory);

// The object name `revision` resolves to in `working_directory`, or nothing when git cannot
// resolve it. A revision that starts with '-' resolves to nothing.
std::optional<std::string> try_rev_parse(const std::filesystem::path& working_directory, std::string_view revision);

}  // namespace pelmor::git
