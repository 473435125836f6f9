/*
 * Commits what is staged, with the message handed to git in a temporary file. Both operations
 * begin with prepare, which checks the request, writes that file and looks up whether to sign;
 * they then add their options and run git. commit_changes reports a failed run as an error,
 * whatever caused it. commit_changes_with_progress follows the hooks as well and can tell a commit
 * refused by a hook from other failures. The prepared commit owns the message file, so it has to
 * stay alive until git has ended.
 */
#include "commit.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ranges>

#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "git/text_trim.h"
#include "support/abandoned_entries.h"
#include "support/ascii_characters.h"
#include "support/temporary_files.h"
#include "support/white_space.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

// Bounds the search for a free file name; another attempt is made only when the name is already
// taken.
constexpr int message_file_attempts = 100;

// The hooks that "--no-verify" skips.
constexpr std::array<std::string_view, 2> bypassable_hooks = {"pre-commit", "commit-msg"};

// Used both to build the names of new message files and to find abandoned ones, so a change to how
// the names are built must keep to what abandoned_entries recognises.
constexpr support::ProcessNaming message_file_naming{.prefix = "pelmor-commit-message-", .suffix = ".txt"};

// Writes the message handed to git into a file made new for it, that nobody else can read (so
// nobody can read the message or slip a file of their own in its place).
std::expected<support::TemporaryFile, GitError> write_commit_message_file(std::string_view message) {
  std::error_code error;
  const fs::path folder = fs::temp_directory_path(error);
  if (error) return std::unexpected(io_error(fmt::format("cannot find the temporary folder: {}", error.message())));
  remove_abandoned_commit_message_files();
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 would give a negative count; it becomes 0, so the name gets no extra
  // minus sign. Process 4711 at count 5000 first tries "pelmor-commit-message-4711-5000-0.txt",
  // then the same with "-1.txt".
  const auto nanoseconds = std::max<std::int64_t>(0, std::chrono::nanoseconds(since_epoch).count());
  const std::string contents = std::string(message) + "\n";
  for (int attempt = 0; attempt < message_file_attempts; ++attempt) {
    const fs::path path = folder / fmt::format("{}{}-{}-{}{}", message_file_naming.prefix, ::getpid(), nanoseconds,
                                               attempt, message_file_naming.suffix);
    auto file = support::TemporaryFile::create_at(path);
    // Only a taken name is worth another attempt. Other errors, such as a folder that cannot be
    // written to, would come back each time and are returned at once below.
    if (!file && file.error() == std::errc::file_exists) continue;
    const auto failed = [&path](std::error_code cause) {
      return std::unexpected(io_error(fmt::format("cannot write {}: {}", path_to_string(path), cause.message())));
    };
    if (!file) return failed(file.error());
    // Half a message is of no use to git: the file goes with the object.
    if (auto written = file->write(contents); !written) return failed(written.error());
    // Closed before git reads it, and checked, because a write error may show up only on closing.
    if (auto closed = file->close(); !closed) return failed(closed.error());
    return std::move(*file);
  }
  return std::unexpected(io_error("Could not create a temporary commit message file"));
}

// What both commit operations check and prepare before git runs.
struct PreparedCommit {
  fs::path repository;
  // Must outlive the git run, which opens the file by its path.
  support::TemporaryFile message_file;
  bool sign = false;
};

// Whether commit.gpgsign asks for signing. A failed look-up means no.
bool signing_requested(const fs::path& repository) {
  // git config exits with 1 when the key is not set. Allowing that code makes an unset key an
  // empty text, which means no below, instead of a failed run.
  auto value = run_git({.kind = GitRunKind::read,
                        .arguments = {"config", "--get", "commit.gpgsign"},
                        .working_directory = repository,
                        .allowed_exit_codes = {1}});
  if (!value) return false;
  const std::string text = support::ascii_lowered(trim(*value));
  // Anything but these words asks for signing: "Off" is lowered to "off" and means no, while
  // "true" and "1" mean yes.
  return !text.empty() && text != "0" && text != "no" && text != "off" && text != "false";
}

std::expected<PreparedCommit, GitError> prepare(const CommitRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  const std::string_view message = support::trim_white_space(request.message);
  // Refused before the file is written, so a blank message leaves nothing in the temporary folder.
  if (message.empty()) return std::unexpected(invalid_input("Commit message cannot be empty"));
  auto file = write_commit_message_file(message);
  if (!file) return std::unexpected(std::move(file.error()));
  const bool sign = signing_requested(*repository);
  return PreparedCommit{.repository = std::move(*repository), .message_file = std::move(*file), .sign = sign};
}

std::string committed_message(const fs::path& repository) {
  return "Committed changes in " + path_to_string(repository);
}

// A run without an exit code does not count as failed; the test for one also guards the
// dereference.
bool failed(const HookRun& run) { return run.exit_code && *run.exit_code != 0; }

}  // namespace

void remove_abandoned_commit_message_files() {
  std::error_code error;
  const fs::path folder = fs::temp_directory_path(error);
  if (error) return;
  for (const fs::path& file : support::abandoned_entries(folder, message_file_naming, fs::file_type::regular)) {
    // An error is overwritten by the next removal and never reported: a file that cannot be
    // removed does not keep the others from being tried, nor the commit from going on.
    fs::remove(file, error);
  }
}

std::expected<CommitAttemptResult, GitError> commit_changes_with_progress(const CommitRequest& request,
                                                                          const HookProgressCallback& progress,
                                                                          std::stop_token stop) {
  auto commit = prepare(request);
  if (!commit) return std::unexpected(std::move(commit.error()));
  // Quiet: the summary after a commit is a diff of everything committed, which nobody reads and which
  // costs more than the commit itself once thousands of files are staged.
  GitArgumentList args = {"commit", "--quiet", "--file", commit->message_file.path().string()};
  if (request.skip_hooks) args.emplace_back("--no-verify");
  if (request.amend.value_or(false)) args.emplace_back("--amend");
  if (commit->sign) args.emplace_back("-S");
  auto output = run_git_with_hook_progress(commit->repository, args, progress, std::move(stop));
  if (!output) return std::unexpected(std::move(output.error()));

  // A commit that git or a hook refused arrives here as an output, not as the error returned
  // above.
  if (!output->succeeded()) {
    // Searched from the end, so the last hook that failed is the one named. With pre-commit at 0
    // and commit-msg at 1, commit-msg is reported, and bypass_supported is true as it is in the
    // list above.
    const auto runs = output->hook_runs | std::views::reverse;
    const auto refusing = std::ranges::find_if(runs, failed);
    // No hook failed, so the refusal is git's own, for example because nothing was staged; that is
    // an error and not a hook failure.
    if (refusing == runs.end()) return std::unexpected(hook_command_failed({"commit"}, *output));
    // A hook's refusal is a successful reply holding a GitHookFailure, so callers must look inside
    // the result before taking the commit as made.
    return CommitAttemptResult{GitHookFailure{
        .hook_name = refusing->hook_name,
        .exit_status = refusing->exit_code,
        .output = output->output,
        .output_truncated = output->output_truncated,
        .bypass_supported = std::ranges::find(bypassable_hooks, refusing->hook_name) != bypassable_hooks.end()}};
  }
  return CommitAttemptResult{CommitCompleted{
      .result =
          operation_result(committed_message(commit->repository), output->output.value_or(""), commit->repository),
      .output_truncated = output->output_truncated}};
}

std::expected<OperationResult, GitError> commit_changes(const CommitRequest& request) {
  auto commit = prepare(request);
  if (!commit) return std::unexpected(std::move(commit.error()));
  GitArgumentList args = {"commit", "--quiet", "--file", commit->message_file.path().string()};
  if (commit->sign) args.emplace_back("-S");
  if (request.amend.value_or(false)) args.emplace_back("--amend");
  if (request.skip_hooks) args.emplace_back("--no-verify");
  // The same options as in the run with progress, in another order that makes no difference to
  // git. Here a hook's refusal comes back as an ordinary error, without the hook's name set apart.
  auto output = run_git({.kind = GitRunKind::requested, .arguments = args, .working_directory = commit->repository});
  if (!output) return std::unexpected(std::move(output.error()));
  return operation_result(committed_message(commit->repository), *output, commit->repository);
}

}  // namespace pelmor::git
