/*
 * Tells which commits a rebase leaves out, from two sources: the lines git prints while it runs,
 * and a forecast read from the stopped rebase's state and index. The forecast has to be taken
 * before the rebase continues, since REBASE_HEAD and the index change as it moves on. The message
 * gets the forecast only when git's output names no dropped commit.
 */
#include "dropped_commits.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <system_error>

#include "git/cli/sequencer_probes.h"
#include "git/git_runner.h"
#include "git/text_trim.h"

namespace pelmor::git {

std::vector<std::string> dropped_commit_lines(std::string_view output) {
  std::vector<std::string> lines;
  while (!output.empty()) {
    // Progress ends its lines with a carriage return alone.
    const auto end = std::min(output.find_first_of("\r\n"), output.size());
    const std::string_view line = trim(output.substr(0, end));
    // The last line may lack a terminator: `end` is then the full size, and the clamp keeps `end +
    // 1` within it. A "\r\n" is cut after the "\r", which leaves an empty line that matches
    // neither text below.
    output.remove_prefix(std::min(end + 1, output.size()));
    const bool dropped = line.starts_with("dropping ") && line.ends_with("-- patch contents already upstream");
    if (dropped || line.find("skipped previously applied commit") != std::string_view::npos) {
      lines.emplace_back(line);
    }
  }
  return lines;
}

// A failed git run gives nullopt just as "nothing is dropped" does, so the caller gets no error
// from here.
std::optional<std::string> commit_continue_drops(const std::filesystem::path& repository) {
  const SequencerState state = read_sequencer_state(repository);
  if (!state.rebase || !state.git_directory) return std::nullopt;
  // An edit stop has its commit made already; continuing it drops nothing.
  std::error_code ignored;
  if (std::filesystem::exists(*state.git_directory / "rebase-merge" / "amend", ignored)) return std::nullopt;
  if (!try_rev_parse(repository, "REBASE_HEAD")) return std::nullopt;
  // With --quiet, git exits with 0 when the index equals HEAD and 1 when it differs. Allowing 1
  // makes staged changes an answer instead of an error; only 0 means there is nothing to commit.
  auto staged = run_git_to_end({.kind = GitRunKind::read,
                                .arguments = {"diff", "--cached", "--quiet", "--no-ext-diff"},
                                .working_directory = repository,
                                .allowed_exit_codes = {1}});
  if (!staged || staged->exit_code != 0) return std::nullopt;
  auto named = run_git({.kind = GitRunKind::read,
                        .arguments = {"log", "-1", "--no-show-signature", "--format=%h %s", "REBASE_HEAD"},
                        .working_directory = repository,
                        .output = GitOutputForm::trimmed_text});
  if (!named || named->empty()) return std::nullopt;
  return std::move(*named);
}

std::string with_dropped_commits(std::string message, std::string_view output,
                                 const std::optional<std::string>& expected_drop) {
  const std::vector<std::string> lines = dropped_commit_lines(output);
  if (!lines.empty()) return fmt::format("{}\n{}", message, fmt::join(lines, "\n"));
  if (expected_drop) {
    return fmt::format("{}\nDropped {}: with its conflict resolved it had no changes left to commit", message,
                       *expected_drop);
  }
  return message;
}

}  // namespace pelmor::git
