#pragma once
// The identifier a conflict proposal is stored and named under: unique per run, even for the same
// unchanged file, and telling nothing about the file.

#include <chrono>
#include <string>
#include <string_view>

namespace pelmor::ai {

// Lower-case hexadecimal SHA-256 of "<process id>:<nanoseconds since the epoch at `now`, 0
// before it>:<hexadecimal SHA-256 of the bytes>".
std::string proposal_id(std::string_view conflicted_bytes, std::chrono::system_clock::time_point now);

}  // namespace pelmor::ai
