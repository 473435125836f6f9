/*
 * Drives a git sequence command, chosen by the CommitSequence passed in, and reports the state it
 * left the repository in. Starting and continuing each check their preconditions, build the
 * arguments and hand over to run_step, which judges the outcome by the sequence's marker and HEAD
 * and not by git's exit code alone. Aborting runs git directly and returns its output. Start
 * requires that no such operation is in progress, while continue and abort require that this
 * sequence is.
 */
#include "commit_sequence.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "git/cli/operation_guard.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "support/white_space.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

// The messages of a run, by what it left behind.
struct StepMessages {
  std::string finished;  // the sequence is over
  std::string going_on;  // the sequence is still in progress after git succeeded
};

// Leaves has_conflicts and conflicted_files at their defaults; run_step fills them in for a
// conflict stop. Empty output is stored as absent.
CherryPickResult sequence_result(const fs::path& repository, std::string message, std::string output, bool success) {
  return {.message = std::move(message),
          .output = output.empty() ? std::nullopt : std::optional(std::move(output)),
          .repo_path = path_to_string(repository),
          .backend_used = std::string(cli_backend_label),
          .success = success};
}

// git's line saying the commit it stopped on has become empty ("The previous cherry-pick is now
// empty, possibly due to conflict resolution."), which is why it waits.
std::optional<std::string> emptied_commit_line(const GitError& refusal) {
  // Only the CommandFailed alternative is searched; any other error gives no line.
  const auto* failed = std::get_if<GitError::CommandFailed>(&refusal.value);
  if (!failed) return std::nullopt;
  std::string_view rest = failed->stderr_text;
  while (!rest.empty()) {
    const auto end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = support::trim_white_space(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.find("is now empty") != std::string_view::npos) return std::string(line);
  }
  return std::nullopt;
}

// Runs the step (exit code 1 is a stop, not a failure) and reads its outcome: the conflicts, or a
// stop without them (an empty commit) while the marker is there; otherwise git's refusal when it
// exited 1 and left HEAD where it was, else the step's own message.
std::expected<CherryPickResult, GitError> run_step(const CommitSequence& sequence, const fs::path& repository,
                                                   GitArgumentList args, const StepMessages& messages) {
  // Must be read before git runs: comparing it afterwards is how a refusal that changed nothing is
  // told from a step that made a commit. It is absent in a repository without commits.
  const std::optional<std::string> head_before = try_rev_parse(repository, "HEAD");
  // Exit code 1 arrives as a value with refusal set, so the code below can look at the repository
  // before deciding whether it is an error.
  auto end = run_git_to_end({.kind = GitRunKind::requested,
                             .arguments = std::move(args),
                             .working_directory = repository,
                             .allowed_exit_codes = {1}});
  if (!end) return std::unexpected(std::move(end.error()));
  // The member pointer picks this sequence's own flag from the state, so a different operation's
  // marker does not count here.
  if (read_sequencer_state(repository).*sequence.in_progress) {
    std::vector<std::string> conflicts = get_conflicted_files(repository);
    if (!conflicts.empty()) {
      CherryPickResult result = sequence_result(
          repository,
          fmt::format("{} conflicts in {} file(s) - resolve and continue", sequence.title, conflicts.size()),
          std::move(end->output), false);
      result.has_conflicts = true;
      result.conflicted_files = std::move(conflicts);
      return result;
    }
    // No conflicted files, yet git refused: the sequence waits for the user, so this is a result
    // with success false and not an error.
    if (end->refusal) {
      std::string message = fmt::format("{} stopped without conflicts - continue or abort", sequence.title);
      if (auto why = emptied_commit_line(*end->refusal)) message += "\n" + *why;
      return sequence_result(repository, std::move(message), std::move(end->output), false);
    }
    return sequence_result(repository, messages.going_on, std::move(end->output), true);
  }
  // With the marker gone, an unmoved HEAD means no commit was made and git's error is returned. If
  // HEAD moved despite exit code 1, the run counts as finished. Two absent values compare equal,
  // so a refusal before the first commit is an error too.
  if (end->refusal && try_rev_parse(repository, "HEAD") == head_before)
    return std::unexpected(std::move(*end->refusal));
  return sequence_result(repository, messages.finished, std::move(end->output), true);
}

std::expected<fs::path, GitError> repository_in_sequence(const CommitSequence& sequence, std::string_view repo_path,
                                                         std::string_view action) {
  auto repository = normalise_repo_path(repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  if (!(read_sequencer_state(*repository).*sequence.in_progress))
    return std::unexpected(invalid_input(fmt::format("No {} in progress to {}", sequence.verb, action)));
  return repository;
}

}  // namespace

std::expected<CherryPickResult, GitError> start_commit_sequence(const CommitSequence& sequence,
                                                                std::string_view repo_path,
                                                                std::string_view commit_hash) {
  auto repository = normalise_repo_path(repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  // Checked before the commit hash, so an operation in progress is reported even when the hash is
  // blank.
  if (auto free = ensure_no_active_branch_operation(*repository, fmt::format("start a {}", sequence.verb)); !free)
    return std::unexpected(std::move(free.error()));
  const std::string hash(support::trim_white_space(commit_hash));
  const std::string label = fmt::format("{} commit hash", sequence.title);
  if (hash.empty()) return std::unexpected(invalid_input(label + " cannot be empty"));
  GitArguments arguments{sequence.verb};
  if (!sequence.start_option.empty()) arguments.add(sequence.start_option);
  auto args = arguments.add_revision(label, hash).build();
  if (!args) return std::unexpected(std::move(args.error()));
  // The text is known only at run time, hence fmt::runtime; a message "Applied {}" with hash
  // abc123 would give "Applied abc123". Both outcomes use it.
  const std::string started = fmt::format(fmt::runtime(sequence.started_message), hash);
  return run_step(sequence, *repository, std::move(*args), {.finished = started, .going_on = started});
}

std::expected<CherryPickResult, GitError> continue_commit_sequence(const CommitSequence& sequence,
                                                                   std::string_view repo_path) {
  auto repository = repository_in_sequence(sequence, repo_path, "continue");
  if (!repository) return std::unexpected(std::move(repository.error()));
  // The command true serves as editor: it exits at once and leaves the prepared message as it is,
  // so git does not wait for someone to edit it.
  return run_step(sequence, *repository, {"-c", "core.editor=true", std::string(sequence.verb), "--continue"},
                  {.finished = fmt::format("{} complete", sequence.title),
                   .going_on = fmt::format("{} continued", sequence.title)});
}

std::expected<OperationResult, GitError> abort_commit_sequence(const CommitSequence& sequence,
                                                               std::string_view repo_path) {
  auto repository = repository_in_sequence(sequence, repo_path, "abort");
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto aborted = run_git({.kind = GitRunKind::requested,
                          .arguments = {std::string(sequence.verb), "--abort"},
                          .working_directory = *repository});
  if (!aborted) return std::unexpected(std::move(aborted.error()));
  return operation_result(fmt::format("{} aborted", sequence.title), *aborted, *repository);
}

}  // namespace pelmor::git
