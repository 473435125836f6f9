/*
 * Checks the whole text against the grammar before strtod_l converts it, so forms that strtod_l
 * alone would take, such as hexadecimal or leading blanks, are refused. The sign is taken off
 * first and applied last, for words and digits alike.
 */
#include "decimal_text.h"

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "ascii_characters.h"

namespace pelmor::support {

namespace {

// Digits with an optional fraction and an optional exponent, and nothing else.
bool is_decimal(std::string_view text) {
  std::size_t at = 0;
  std::size_t digits = 0;
  while (at < text.size() && is_ascii_digit(text[at])) ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && is_ascii_digit(text[at])) ++at, ++digits;
  }
  // Digits on both sides of the point count together, so "5." and ".5" pass and "." fails.
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t exponent_begin = at;
    while (at < text.size() && is_ascii_digit(text[at])) ++at;
    if (at == exponent_begin) return false;
  }
  return at == text.size();
}

// The C locale's decimal point, whatever the toolkit made of LC_NUMERIC.
locale_t c_locale() {
  // Made on the first call and kept for the life of the process.
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

std::optional<double> parse_decimal_text(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    // Only one sign is taken off, so "+-5" leaves "-5", which is_decimal refuses.
    text.remove_prefix(1);
  }
  double value = 0;
  if (equals_ignoring_ascii_case(text, "inf") || equals_ignoring_ascii_case(text, "infinity")) {
    value = HUGE_VAL;
  } else if (equals_ignoring_ascii_case(text, "nan")) {
    value = std::nan("");
  } else if (is_decimal(text)) {
    // strtod_l needs a closing NUL, which a view does not promise.
    const std::string digits(text);
    value = ::strtod_l(digits.c_str(), nullptr, c_locale());
  } else {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace pelmor::support
