#pragma once
// The desktop portal's colour-scheme preference, read with `gdbus` (the sandbox's way to ask the
// host). Safe from any thread.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace pelmor::window {

// "dark" for a reply holding "uint32 1", else "light" for one holding "uint32 2", else nothing
// (no preference, an error, or anything unexpected).
std::optional<std::string> parse_portal_color_scheme(std::string_view output);

struct PortalQueryOptions {
  // A bus that does not answer within this time counts as no answer.
  std::chrono::milliseconds time_limit{2000};
};

// Runs `gdbus call` for org.freedesktop.appearance color-scheme; nothing when gdbus cannot start,
// is stopped at the time limit, or prints no known value. Its exit status is not looked at.
std::optional<std::string> query_portal_color_scheme(const PortalQueryOptions& options = {});

}  // namespace pelmor::window
