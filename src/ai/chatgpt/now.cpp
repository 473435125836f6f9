/*
 * Turns the system clock into unsigned whole seconds, clamping earlier times to zero so that the
 * cast cannot wrap.
 */
#include "ai/chatgpt/now.h"

namespace pelmor::ai::chatgpt {

std::uint64_t seconds_since_epoch(std::chrono::system_clock::time_point time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::uint64_t now() { return seconds_since_epoch(std::chrono::system_clock::now()); }

}  // namespace pelmor::ai::chatgpt
