#pragma once
// What the running program says of its own build.

#include <string_view>

namespace pelmor::update {

// The program's version, as semantic-version text.
std::string_view build_version();

// The commit the program was built from: seven lower-case hex digits, 0000000 for a build made
// outside a checkout.
std::string_view build_commit_hash();

}  // namespace pelmor::update
