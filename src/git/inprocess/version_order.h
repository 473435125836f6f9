#pragma once
// The order of tag names git's version sort gives (`--sort=version:refname`): digit runs compare
// as numbers, except that a run with leading zeros is a fraction and sorts before the whole
// numbers; everything else compares as bytes.

#include <compare>
#include <string_view>

namespace pelmor::git::inprocess {

// git's versioncmp, without prerelease suffixes (versionsort.suffix).
std::strong_ordering version_cmp(std::string_view left, std::string_view right);

}  // namespace pelmor::git::inprocess
