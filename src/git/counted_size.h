#pragma once
// How big a file may be for the replies to read it whole: a bigger one gets no line counts in a
// status and no lines in the diff panel, so that it never holds up the reply that lists it.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

namespace pelmor::git {

inline constexpr std::uint64_t counted_size_limit = std::uint64_t{8} * 1024 * 1024;  // bytes

// Whether `file` is a regular file bigger than the limit.
inline bool too_big_to_count(const std::filesystem::path& file) {
  struct stat status{};
  return ::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         static_cast<std::uint64_t>(status.st_size) > counted_size_limit;
}

}  // namespace pelmor::git
