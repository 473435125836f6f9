/*
 * Draws an instance's secret as hexadecimal text and checks a presented one against it, without
 * stopping at the first difference.
 */
#include "coordinator/control_token.h"

#include <algorithm>

#include "support/crypto.h"

namespace pelmor::coordinator {

std::expected<std::string, std::string> draw_control_token() {
  const auto bytes = support::random_bytes(32);
  if (!bytes) return std::unexpected(bytes.error().message());
  return support::hex_lower(*bytes);
}

bool tokens_equal(std::string_view presented, std::string_view expected) {
  // Every byte of the longer text is looked at, whatever differs first.
  const std::size_t length = std::max(presented.size(), expected.size());
  // Unequal lengths set a bit that no later step clears, so a text padded with zero bytes still
  // fails. Two empty texts compare equal.
  unsigned difference = presented.size() == expected.size() ? 0 : 1;
  for (std::size_t i = 0; i < length; ++i) {
    const auto a = i < presented.size() ? static_cast<unsigned char>(presented[i]) : 0;
    const auto b = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0;
    difference |= static_cast<unsigned>(a ^ b);
  }
  return difference == 0;
}

}  // namespace pelmor::coordinator
