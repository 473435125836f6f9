#pragma once
// Character classes and case of the ASCII grammars read here (URLs, TOML, decimal numbers, header
// and configuration names): the same in every locale, unlike <cctype>'s. Folding touches 'A'..'Z'
// alone; every other byte, a UTF-8 sequence's among them, stays as it is.

#include <algorithm>
#include <string>
#include <string_view>

namespace pelmor::support {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `text` with its ASCII capitals lowered.
inline std::string ascii_lowered(std::string_view text) {
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(), ascii_lower);
  return lowered;
}

// Whether `a` and `b` are equal once their ASCII capitals are lowered.
constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, ascii_lower, ascii_lower);
}

// Whether `needle` occurs in `text`, both with their ASCII capitals lowered.
constexpr bool contains_ignoring_ascii_case(std::string_view text, std::string_view needle) {
  // An empty needle occurs everywhere, though search() finds it as an empty match.
  return needle.empty() || !std::ranges::search(text, needle, {}, ascii_lower, ascii_lower).empty();
}

}  // namespace pelmor::support
