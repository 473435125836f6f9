#pragma once
// Sums of counts and times that come from outside (a provider's token counts, a token's lifetime):
// past the largest value they stay at it instead of wrapping round to a small one.

#include <cstdint>
#include <limits>

namespace pelmor::support {

constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  constexpr auto largest = std::numeric_limits<std::uint64_t>::max();
  return a > largest - b ? largest : a + b;
}

}  // namespace pelmor::support
