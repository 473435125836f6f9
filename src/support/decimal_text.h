#pragma once
// Decimal numbers that people and providers write as text: prices, latencies and throughputs in
// settings, environment variables and model catalogues. One grammar for all of them, read the same
// whatever the process's locale.

#include <optional>
#include <string_view>

namespace pelmor::support {

// The number `text` writes: an optional sign ("+" or "-"), then digits with an optional fraction
// ("5", "5.", ".5", "5.25") and an optional exponent ("e-6", "E+3"), or "inf", "infinity" or "nan"
// in any letter case. Nothing else, white space included, is a number. "nan" gives NaN, for the
// caller to refuse where it means nothing; a value beyond the range of a double gives an infinity.
std::optional<double> parse_decimal_text(std::string_view text);

}  // namespace pelmor::support
