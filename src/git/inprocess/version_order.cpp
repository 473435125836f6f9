#include "version_order.h"

#include <cstdint>

namespace pelmor::git::inprocess {

namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The byte at `at`, or 0 past the end, as git reads its NUL-terminated names.
unsigned char byte_at(std::string_view text, std::size_t at) {
  return at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
}

// Other byte, non-zero digit, zero.
int byte_class(unsigned char c) { return (c == '0') + (is_digit(c) ? 1 : 0); }

// The states of git's comparison: a plain run, an integer, a fraction, leading zeros.
constexpr int plain = 0, integer = 3, fraction = 6, zeros = 9;
constexpr int by_byte = 2, by_length = 3;

constexpr std::uint8_t next_state[] = {
    plain, integer,  zeros,     // plain
    plain, integer,  integer,   // integer
    plain, fraction, fraction,  // fraction
    plain, fraction, zeros,     // zeros
};

// Per state, per pair of byte classes (left/right: other, digit, zero).
constexpr int result_type[] = {
    by_byte, by_byte, by_byte, by_byte, by_length, by_byte,   by_byte, by_byte,   by_byte,    // plain
    by_byte, -1,      -1,      +1,      by_length, by_length, +1,      by_length, by_length,  // integer
    by_byte, by_byte, by_byte, by_byte, by_byte,   by_byte,   by_byte, by_byte,   by_byte,    // fraction
    by_byte, +1,      +1,      -1,      by_byte,   by_byte,   -1,      by_byte,   by_byte,    // zeros
};

}  // namespace

std::strong_ordering version_cmp(std::string_view left, std::string_view right) {
  std::size_t at = 0;
  unsigned char l = byte_at(left, at), r = byte_at(right, at);
  int state = plain + byte_class(l);
  while (l == r) {
    if (l == 0) return std::strong_ordering::equal;
    state = next_state[state];
    ++at;
    l = byte_at(left, at);
    r = byte_at(right, at);
    state += byte_class(l);
  }
  const int difference = int(l) - int(r);
  const int result = result_type[state * 3 + byte_class(r)];
  if (result == by_byte) return difference <=> 0;
  if (result == by_length) {
    // The longer digit run is the greater number; of two as long, the first byte that differs says.
    for (std::size_t next = at + 1;; ++next) {
      const bool left_digit = is_digit(byte_at(left, next));
      const bool right_digit = is_digit(byte_at(right, next));
      if (!left_digit) return right_digit ? std::strong_ordering::less : difference <=> 0;
      if (!right_digit) return std::strong_ordering::greater;
    }
  }
  return result <=> 0;
}

}  // namespace pelmor::git::inprocess
