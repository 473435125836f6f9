#pragma once
// A system error as the program's failure texts show it: the system's message and its number.

#include <string>

namespace pelmor::support {

// strerror's text for `number` and " (os error N)".
std::string system_error_text(int number);

}  // namespace pelmor::support
