/*
 * Reads the variable straight from the process on each call; the null test comes first because the
 * UTF-8 check needs a real string.
 */
#include "startup/desktop_environment.h"

#include <cstdlib>

#include "support/unicode_case.h"
#include "support/utf8_decoder.h"

namespace pelmor::startup {

std::expected<std::string, std::string> detect_desktop_environment() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  if (desktop == nullptr || !support::is_valid_utf8(desktop)) return std::string{};
  return support::unicode_lower_case(desktop);
}

}  // namespace pelmor::startup
