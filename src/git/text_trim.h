#pragma once
// The ways the command-line backend trims Git's text. White space is the ASCII set: Git writes
// no other around its output.

#include <string_view>

namespace pelmor::git {

std::string_view trim(std::string_view text);
std::string_view trim_end(std::string_view text);
// Drops only trailing '\r' and '\n', so that blanks at the end of Git's output stay.
std::string_view trim_line_ends(std::string_view text);

}  // namespace pelmor::git
