#pragma once
// A long git run (a clone) that the user follows and may stop: every line git writes to its
// standard error is handed over as it comes, and a flag set from elsewhere ends the run within a
// tick. The caller turns each line into its own message.

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "git_arguments.h"
#include "git_program.h"
#include "support/process_runner.h"

namespace pelmor::git {

// How often the cancel flag is looked at: a stop takes effect within this plus the kill.
inline constexpr std::chrono::milliseconds cancel_poll_interval{100};
// The most of git's lines kept for a failure's text; every line is still handed over.
inline constexpr std::size_t collected_text_limit = std::size_t{256} * 1024;
// The longest line handed over, in bytes; a longer one is cut at a character's start.
inline constexpr std::size_t progress_line_limit = 4096;

struct LineProgressRun {
  GitArgumentList arguments{};     // after the program
  EnvironmentPairs environment{};  // further variables of this run's process alone
  // Read while git runs; once set, git's process group is ended (SIGTERM, then SIGKILL after a
  // grace) and reaped before the run returns.
  std::shared_ptr<const std::atomic<bool>> cancel{};
  // Receives each line of standard error, split at '\r' and '\n', without terminal escape
  // sequences and control characters (the remote's text reaches git's output unchecked), URL
  // credentials redacted, trimmed, cut to progress_line_limit, blank ones dropped. What it throws
  // is caught and the run goes on: the page may have gone.
  std::function<void(std::string_view line)> on_line{};
};

enum class LineProgressEnd {
  succeeded,  // git exited with 0
  failed,     // any other exit, or an end by a signal
  cancelled,  // the flag was set; nothing of git's group runs any more
};

struct LineProgressOutcome {
  LineProgressEnd end = LineProgressEnd::succeeded;
  // The lines handed over, each followed by '\n'; only the newest collected_text_limit bytes, cut
  // at a line's start.
  std::string collected_text{};
};

// A line of git's standard error as on_line receives it: empty when nothing is left to show.
std::string progress_line(std::string_view raw);

// Runs git with stdin on the null device in a process group of its own. Fails only when git could
// not be started (ProcessErrorKind::not_found, start_failed) or talked to (io_failed).
std::expected<LineProgressOutcome, support::ProcessError> run_git_reporting_lines(const LineProgressRun& run);

}  // namespace pelmor::git
