#pragma once
// Letter case by Unicode's rules, for addresses and search text that people compare without it.

#include <string>
#include <string_view>

namespace pelmor::support {

// `text` (well-formed UTF-8) in Unicode lower case; all-ASCII text takes the quick way.
std::string unicode_lower_case(std::string_view text);

}  // namespace pelmor::support
