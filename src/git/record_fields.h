#pragma once
// Reading the records that git prints for a --format of our own: one record a line, fields
// separated by a byte that git's values do not hold (0x1F, the unit separator), and lists of words
// within a field.

#include <cstddef>
#include <string_view>
#include <vector>

namespace pelmor::git {

inline constexpr char unit_separator = '\x1F';

// The lines of `output` that hold something, each trimmed; a line ends at '\n'.
std::vector<std::string_view> nonblank_lines(std::string_view output);

// At most `most` fields of `record`: the last one keeps any further separators. Not trimmed.
std::vector<std::string_view> split_fields(std::string_view record, std::size_t most, char separator = unit_separator);

// The words of `text`, separated by runs of ASCII white space.
std::vector<std::string_view> split_words(std::string_view text);

// Whether `text` is a full object id as git prints it: 40 (SHA-1) or 64 (SHA-256) lowercase hex digits.
bool is_object_id(std::string_view text);

}  // namespace pelmor::git
