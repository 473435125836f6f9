#pragma once
// Splitting a text into its lines.

#include <string_view>
#include <vector>

namespace pelmor::support {

// The lines of `text`, each without its "\n" or "\r\n"; a last line without an end counts, a text
// that ends with a line end has no empty line after it.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace pelmor::support
