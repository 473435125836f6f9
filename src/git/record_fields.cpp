/*
 * Cuts git's output into pieces by scanning from the front and dropping what is consumed. Fields
 * and words are views into the caller's text, which must outlive them.
 */
#include "record_fields.h"

#include <algorithm>

#include "git/text_trim.h"

namespace pelmor::git {

std::vector<std::string_view> nonblank_lines(std::string_view output) {
  std::vector<std::string_view> lines;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    const std::string_view line = trim(output.substr(0, end));
    if (!line.empty()) lines.push_back(line);
    // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // never end.
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string_view> split_fields(std::string_view record, std::size_t most, char separator) {
  std::vector<std::string_view> fields;
  // Stops one short of `most` to leave room for the remainder: with 2, "a|b|c" split at '|' gives
  // "a" and "b|c". An empty record still gives one empty field.
  while (fields.size() + 1 < most) {
    const std::size_t end = record.find(separator);
    if (end == std::string_view::npos) break;
    fields.push_back(record.substr(0, end));
    record.remove_prefix(end + 1);
  }
  fields.push_back(record);
  return fields;
}

std::vector<std::string_view> split_words(std::string_view text) {
  constexpr std::string_view white_space = " \t\n\r\f\v";
  std::vector<std::string_view> words;
  for (;;) {
    const std::size_t start = text.find_first_not_of(white_space);
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    // The last word may have no white space after it; min then turns npos into the remaining
    // length.
    const std::size_t end = std::min(text.find_first_of(white_space), text.size());
    words.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return words;
}

bool is_object_id(std::string_view text) {
  return (text.size() == 40 || text.size() == 64) &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace pelmor::git
