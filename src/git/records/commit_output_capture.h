#pragma once
// What an operation that can run Git hooks makes of its git run's output: the "output" progress
// events for the page and the captured text for the outcome. The output is decoded as UTF-8 with
// replacement and cleared of terminal control sequences; a character or a sequence split across two
// reads is handled whole. At most commit_output_limit bytes are kept, for both streams together.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "git/records/commit_progress_records.h"
#include "support/utf8_decoder.h"

namespace pelmor::git {

inline constexpr std::size_t commit_output_limit = 1048576;

// Removes terminal escape sequences (control sequences, operating-system commands and other
// strings, and the short escapes) from text that arrives in pieces. Other characters pass.
class TerminalControlFilter {
 public:
  std::string feed(std::string_view text);
  // Ends the stream: a sequence still open is dropped. The filter can then be reused.
  void finish() { state_ = State::text; }

 private:
  enum class State {
    text,
    escape,        // after ESC
    intermediate,  // after ESC and intermediate bytes, before the final one
    control,       // inside ESC [ ... until a final byte
    string,        // inside ESC ] / P / X / ^ / _ ... until BEL or ESC \ (String Terminator)
  };
  State state_ = State::text;
};

// The output of one git run, read stream by stream in pieces of any size.
class CommitOutputCapture {
 public:
  // The events to send for a piece of `stream`: none when nothing is left of it; the piece that
  // reaches the limit cut at a character boundary, followed once per run by the event with an empty
  // text and `truncated` set; nothing after that.
  std::vector<CommitProgressEvent> feed(CommitOutputStream stream, std::string_view bytes);
  // Ends `stream`: what was held back for it (an incomplete character becomes U+FFFD).
  std::vector<CommitProgressEvent> finish(CommitOutputStream stream);

  // What was sent, both streams in the order it was read.
  const std::string& text() const { return captured_; }
  // The output reached the limit and was cut.
  bool truncated() const { return truncated_; }

 private:
  struct StreamState {
    support::Utf8Decoder decoder;
    TerminalControlFilter filter;
  };
  StreamState& state_of(CommitOutputStream stream);
  std::vector<CommitProgressEvent> capture(CommitOutputStream stream, std::string text);

  std::array<StreamState, 2> streams_;
  std::string captured_;
  bool truncated_ = false;
};

}  // namespace pelmor::git
