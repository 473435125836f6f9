#include "commit_output_capture.h"

#include <utility>

#include "support/control_characters.h"

namespace pelmor::git {
namespace {

constexpr char escape_character = '\x1B';
constexpr char bell_character = '\x07';

bool in_range(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// What is left of the escape sequences' removal may still hold a bell, a backspace or a C1
// control that a page would show as a box or a terminal would act on: only tab and the line
// breaks stay.
std::string page_text(std::string_view text) {
  return support::without_control_characters(text, {.tab = true, .line_breaks = true});
}

}  // namespace

std::string TerminalControlFilter::feed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::text:
        if (c == escape_character) {
          state_ = State::escape;
        } else {
          out.push_back(c);
        }
        continue;
      case State::escape:
        if (c == escape_character) continue;
        if (c == '[') {
          state_ = State::control;
        } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
          state_ = State::string;
        } else if (in_range(byte, 0x20, 0x2F)) {
          state_ = State::intermediate;
        } else if (in_range(byte, 0x30, 0x7E)) {
          state_ = State::text;
        } else {
          break;  // not an escape after all: the character is text
        }
        continue;
      case State::intermediate:
        if (c == escape_character) {
          state_ = State::escape;
        } else if (in_range(byte, 0x30, 0x7E)) {
          state_ = State::text;
        } else if (!in_range(byte, 0x20, 0x2F)) {
          break;
        }
        continue;
      case State::control:
        if (c == escape_character) {
          state_ = State::escape;
        } else if (in_range(byte, 0x40, 0x7E)) {
          state_ = State::text;
        } else if (!in_range(byte, 0x20, 0x3F)) {
          break;
        }
        continue;
      case State::string:
        // ESC ends the string; with the backslash after it, that is the String Terminator.
        if (c == escape_character) state_ = State::escape;
        if (c == bell_character) state_ = State::text;
        continue;
    }
    // A sequence broken off by a character that cannot belong to it: the character stays.
    state_ = State::text;
    out.push_back(c);
  }
  return out;
}

CommitOutputCapture::StreamState& CommitOutputCapture::state_of(CommitOutputStream stream) {
  return streams_[stream == CommitOutputStream::standard_output ? 0 : 1];
}

std::vector<CommitProgressEvent> CommitOutputCapture::feed(CommitOutputStream stream, std::string_view bytes) {
  if (truncated_) return {};
  StreamState& state = state_of(stream);
  return capture(stream, page_text(state.filter.feed(state.decoder.feed(bytes))));
}

std::vector<CommitProgressEvent> CommitOutputCapture::finish(CommitOutputStream stream) {
  StreamState& state = state_of(stream);
  std::string rest = page_text(state.filter.feed(state.decoder.finish()));
  state.filter.finish();
  if (truncated_) return {};
  return capture(stream, std::move(rest));
}

std::vector<CommitProgressEvent> CommitOutputCapture::capture(CommitOutputStream stream, std::string text) {
  if (text.empty()) return {};
  const std::size_t room = commit_output_limit - captured_.size();
  if (text.size() <= room) {
    captured_.append(text);
    return {{CommitOutputEvent{.stream = stream, .text = std::move(text)}}};
  }
  // The text is well-formed UTF-8: back off to the byte that starts a character.
  std::size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  captured_.append(text);
  truncated_ = true;
  std::vector<CommitProgressEvent> events;
  if (!text.empty()) events.push_back({CommitOutputEvent{.stream = stream, .text = std::move(text)}});
  events.push_back({CommitOutputEvent{.stream = stream, .truncated = true}});
  return events;
}

}  // namespace pelmor::git
