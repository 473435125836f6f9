/*
 * Picks the text that best explains a failed git run: standard error if it holds anything,
 * otherwise the start of standard output, with a line about the signal in front when there was
 * one.
 */
#include "failure_reason.h"

#include <fmt/format.h>

#include <cstring>

#include "text_trim.h"

namespace pelmor::git {

namespace {

// Standard output may be long (a listing, a diff); its reason is at its start.
constexpr std::size_t output_reason_lines = 20;
// Bounds the reason even when the output has few line breaks; whichever limit is reached first
// applies.
constexpr std::size_t output_reason_bytes = 4096;

std::string_view leading_lines(std::string_view text) {
  std::size_t end = 0;
  for (std::size_t line = 0; line < output_reason_lines && end < text.size(); ++line) {
    const std::size_t feed = text.find('\n', end);
    end = feed == std::string_view::npos ? text.size() : feed + 1;
  }
  return text.substr(0, std::min(end, output_reason_bytes));
}

}  // namespace

std::string ended_by_signal_text(int signal) {
  const char* name = ::sigabbrev_np(signal);
  const char* description = ::sigdescr_np(signal);
  // The C library returns null for a number it has no name for, and a null string must not reach
  // the formatter.
  if (name == nullptr || description == nullptr) {
    return fmt::format("Git was ended by signal {} before it finished.", signal);
  }
  return fmt::format("Git was ended by signal {} (SIG{}: {}) before it finished.", signal, name, description);
}

std::string failure_reason(std::string_view errors, std::string_view output, int signal) {
  std::string_view reason = trim(errors);
  // Trimming before the cut keeps leading blank lines from using up the 20 lines.
  if (reason.empty()) reason = trim(leading_lines(trim(output)));
  if (signal == 0) return std::string(reason);
  if (reason.empty()) return ended_by_signal_text(signal);
  return fmt::format("{}\n{}", ended_by_signal_text(signal), reason);
}

}  // namespace pelmor::git
