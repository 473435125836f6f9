#include "line_progress_run.h"

#include <stop_token>
#include <utility>

#include "git/records/commit_output_capture.h"
#include "git_runner.h"
#include "network_run.h"
#include "support/control_characters.h"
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

std::string progress_line(std::string_view raw) {
  TerminalControlFilter filter;
  const std::string plain = support::without_control_characters(filter.feed(raw), {.tab = true});
  std::string line = redact_url_passwords(trim(plain));
  if (line.size() > progress_line_limit) {
    // Decoded text: back off to the byte that starts a character.
    std::size_t cut = progress_line_limit;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
  }
  return line;
}

std::expected<LineProgressOutcome, support::ProcessError> run_git_reporting_lines(const LineProgressRun& run) {
  // A clone the user started, in this program's working folder.
  CollectedText collected;
  std::stop_source stop;
  const support::LineCallbacks callbacks{
      .on_stderr_line =
          [&](std::string_view raw) {
            const std::string line = progress_line(raw);
            if (line.empty()) return;
            collected.append(line);
            try {
              if (run.on_line) run.on_line(line);
            } catch (...) {  // NOLINT(bugprone-empty-catch): the caller's listener may not end the run
            }
          },
      .split_at_carriage_return = true,
      .on_tick =
          [&] {
            if (run.cancel && run.cancel->load()) stop.request_stop();
          },
      .tick_interval = cancel_poll_interval,
  };
  auto output =
      run_git_by_lines({.kind = GitRunKind::requested, .arguments = run.arguments, .environment = run.environment},
                       callbacks, stop.get_token());
  if (!output && output.error().kind == support::ProcessErrorKind::silent) {
    collected.append(output.error().message);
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
