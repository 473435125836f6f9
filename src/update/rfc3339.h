#pragma once
// Date-times in the form of RFC 3339 ("1970-01-01T00:01:00Z", "2024-05-01T12:00:00.5+02:00"), as
// release feeds date their releases.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace pelmor::update {

// The instant as whole seconds since 1970-01-01T00:00:00 UTC (fractions dropped, the offset taken
// into account), or what is wrong with the text.
std::expected<std::int64_t, std::string> parse_rfc3339_seconds(std::string_view text);

}  // namespace pelmor::update
