#pragma once
// Letter case by Unicode's rules, for addresses and search text that people compare without it.

#include <string>
#include <string_view>

namespace pelmor::support {

// `text` in Unicode lower case; all-ASCII text takes the quick way, and text that is not UTF-8 is
// lowered as ASCII only.
std::string unicode_lower_case(std::string_view text);

}  // namespace pelmor::support
