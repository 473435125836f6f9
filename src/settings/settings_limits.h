#pragma once
// How long each text setting may be, by what it holds, so that no value a page or a hand edit
// sends makes every later save and start read and write it again at length. A longer one is
// refused whole, never cut: a path or a command line cut short would name something else.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace pelmor::settings {

inline constexpr std::size_t path_text_limit = 4096;           // PATH_MAX
inline constexpr std::size_t url_text_limit = 8192;            // beyond what servers take
inline constexpr std::size_t command_line_text_limit = 32768;  // a line typed in, its arguments with it
inline constexpr std::size_t identifier_text_limit = 256;      // a terminal's or a profile's name
inline constexpr std::size_t prompt_text_limit = 65536;        // instructions to an AI model

// Nothing when `text` fits, else "{label} is too long: {n} bytes, at most {limit}."
std::expected<void, std::string> check_text_length(std::string_view label, std::string_view text, std::size_t limit);

}  // namespace pelmor::settings
