/*
 * Joins strerror's message and number: in the C locale, 2 gives "No such file or directory (os
 * error 2)".
 */
#include "system_error_text.h"

#include <cstring>

namespace pelmor::support {

std::string system_error_text(int number) {
  return std::string(std::strerror(number)) + " (os error " + std::to_string(number) + ")";
}

}  // namespace pelmor::support
