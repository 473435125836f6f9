#pragma once
// The clock of the ChatGPT account code (token expiry, refresh, identity-token checks): whole
// seconds since the Unix epoch.

#include <chrono>
#include <cstdint>

namespace pelmor::ai::chatgpt {

// The seconds from the epoch to `time`, rounded down; 0 for a time before the epoch.
std::uint64_t seconds_since_epoch(std::chrono::system_clock::time_point time);

// seconds_since_epoch of the system clock's time.
std::uint64_t now();

}  // namespace pelmor::ai::chatgpt
