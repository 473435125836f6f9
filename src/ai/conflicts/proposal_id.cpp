/*
 * Hashes process id, time and content digest together, so the same file gets a different
 * identifier at another time.
 */
#include "ai/conflicts/proposal_id.h"

#include <unistd.h>

#include <cstdint>

#include "support/crypto.h"

namespace pelmor::ai {

std::string proposal_id(std::string_view conflicted_bytes, std::chrono::system_clock::time_point now) {
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  // Clamped because casting a negative count to unsigned would turn -1 into 18446744073709551615.
  const std::uint64_t since_epoch = nanoseconds < 0 ? 0 : static_cast<std::uint64_t>(nanoseconds);
  const std::string text = std::to_string(static_cast<std::uint32_t>(::getpid())) + ":" + std::to_string(since_epoch) +
                           ":" + support::hex_lower(support::sha256(conflicted_bytes));
  return support::hex_lower(support::sha256(text));
}

}  // namespace pelmor::ai
