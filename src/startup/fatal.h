#pragma once

#include <string_view>

namespace pelmor::startup {

// Ends start-up that cannot go on: one line "pelmor: fatal: <text>" on standard error, status 101.
[[noreturn]] void exit_fatally(std::string_view text);

}  // namespace pelmor::startup
