#include "line_progress_run.h"

#include <stop_token>
#include <utility>

#include "git_runner.h"
#include "network_run.h"
#include "text_trim.h"
#include "url_redaction.h"

namespace pelmor::git {

namespace {

// The newest lines of a long run. It may grow to twice the limit before the oldest lines go, so
// that keeping it short costs a copy now and then rather than one per line.
class CollectedText {
 public:
  void append(std::string_view line) {
    text_.append(line);
    text_.push_back('\n');
    if (text_.size() > 2 * collected_text_limit) cut();
  }

  std::string take() && {
    if (text_.size() > collected_text_limit) cut();
    return std::move(text_);
  }

 private:
  // Keeps at most the limit, from the start of a line.
  void cut() {
    const std::size_t excess = text_.size() - collected_text_limit;
    const std::size_t line_start = text_.find('\n', excess - 1);
    text_.erase(0, line_start == std::string::npos ? text_.size() : line_start + 1);
  }

  std::string text_;
};

}  // namespace

std::expected<LineProgressOutcome, support::ProcessError> run_git_reporting_lines(const LineProgressRun& run) {
  // A clone the user started, in this program's working folder.
  support::ProcessOptions command = git_process(GitRunKind::requested, {}, run.environment);
  command.argv.insert(command.argv.end(), run.arguments.begin(), run.arguments.end());
  bound_network_waits(command, command.argv.size() - run.arguments.size());

  CollectedText collected;
  std::stop_source stop;
  const support::LineCallbacks callbacks{
      .on_stderr_line =
          [&](std::string_view raw) {
            const std::string_view trimmed = trim(raw);
            if (trimmed.empty()) return;
            const std::string line = redact_url_passwords(trimmed);
            collected.append(line);
            try {
              if (run.on_line) run.on_line(line);
            } catch (...) {
            }
          },
      .split_at_carriage_return = true,
      .on_tick =
          [&] {
            if (run.cancel && run.cancel->load()) stop.request_stop();
          },
      .tick_interval = cancel_poll_interval,
  };
  auto output = support::run_process_by_lines(command, callbacks, stop.get_token());
  if (!output && output.error().kind == support::ProcessErrorKind::silent) {
    collected.append(remote_did_not_answer_text(run.arguments, command.working_directory, command.silence_limit));
    return LineProgressOutcome{.end = LineProgressEnd::failed, .collected_text = std::move(collected).take()};
  }
  if (!output) {
    if (output.error().kind != support::ProcessErrorKind::cancelled) return std::unexpected(std::move(output.error()));
    return LineProgressOutcome{.end = LineProgressEnd::cancelled, .collected_text = std::move(collected).take()};
  }
  return LineProgressOutcome{.end = output->succeeded() ? LineProgressEnd::succeeded : LineProgressEnd::failed,
                             .collected_text = std::move(collected).take()};
}

}  // namespace pelmor::git
