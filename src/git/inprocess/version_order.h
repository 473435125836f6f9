#pragma once
// The order of tag names: runs of ASCII digits compare as numbers, all other runs as bytes, so
// that 1.10 comes after 1.9.

#include <compare>
#include <string_view>

namespace pelmor::git::inprocess {

// A digit run too large for 64 bits counts as 0; runs left over make a name the greater one.
std::strong_ordering version_cmp(std::string_view left, std::string_view right);

}  // namespace pelmor::git::inprocess
