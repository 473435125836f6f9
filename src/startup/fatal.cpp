/*
 * Prints the text by its length, since a string_view need not end in a null, then exits.
 */
#include "startup/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace pelmor::startup {

void exit_fatally(std::string_view text) {
  std::fprintf(stderr, "pelmor: fatal: %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
  std::exit(101);
}

}  // namespace pelmor::startup
