#pragma once
// Trimming of text that people type: settings, prompts and identifiers, where a no-break space or
// an ideographic space at an end is as blank as an ASCII one.

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmor::support {

// `text` without the characters of Unicode's White_Space property at either end. Ill-formed UTF-8
// is not white space and stays.
std::string_view trim_white_space(std::string_view text);
// The same, as a string of its own.
std::string trimmed(std::string_view text);

// The length in bytes of the White_Space character that starts `text`, or 0 when none does.
std::size_t white_space_length_at_start(std::string_view text);

// Whether `text` is empty or all White_Space.
bool is_blank(std::string_view text);

// Whether any character of `text` has Unicode's White_Space property.
bool contains_white_space(std::string_view text);

}  // namespace pelmor::support
