/*
 * Splits a command line in one pass, consuming the view from the front while the current word and
 * the open quote carry the state. White space outside quotes ends a word; quotes only switch the
 * state and are not copied, so quoted and unquoted pieces that touch join into one word: a"b c"d
 * gives "ab cd".
 */
#include "terminal/command_spec.h"

#include <cstddef>

#include "support/white_space.h"

namespace pelmor::terminal {

namespace {

// The byte length of the character that starts `text`: a well-formed UTF-8 sequence, else one byte.
std::size_t character_length(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  const std::size_t length = lead < 0x80             ? 1
                             : (lead & 0xE0) == 0xC0 ? 2
                             : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4
                                                     : 1;
  // A cut-off or broken sequence counts as one byte, so it is copied and not lost.
  if (length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

}  // namespace

std::expected<std::vector<std::string>, LaunchError> split_command_spec(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  char quote = 0;  // the open quote, or 0
  while (!line.empty()) {
    if (quote == 0) {
      if (const std::size_t space = support::white_space_length_at_start(line)) {
        // Runs of white space add no empty words, and neither does an empty pair of quotes.
        if (!word.empty()) words.push_back(std::move(word));
        word.clear();
        line.remove_prefix(space);
        continue;
      }
    }
    const char c = line.front();
    if (c == '\\') {
      line.remove_prefix(1);
      // A backslash at the very end has nothing to take and is dropped.
      if (line.empty()) break;
      const std::size_t length = character_length(line);
      word.append(line.substr(0, length));
      line.remove_prefix(length);
      continue;
    }
    // The other kind of quote inside an open one is an ordinary character.
    if ((c == '"' || c == '\'') && (quote == 0 || quote == c)) {
      quote = quote == 0 ? c : '\0';
      line.remove_prefix(1);
      continue;
    }
    const std::size_t length = character_length(line);
    word.append(line.substr(0, length));
    line.remove_prefix(length);
  }
  if (quote != 0) {
    return std::unexpected(LaunchError{.kind = LaunchErrorKind::invalid_custom_command,
                                       .message = "Custom terminal command has an unterminated quote"});
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace pelmor::terminal
