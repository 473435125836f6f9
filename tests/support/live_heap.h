#pragma once
// The bytes this process's allocator holds for live allocations: what a test of memory that must
// stay flat reads. Under AddressSanitizer the sanitizer's own allocator answers (its quarantine of
// freed blocks is not counted); otherwise glibc's.

#include <malloc.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own (its header is not installed with the compiler here).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace pelmor::test {

inline std::size_t live_heap_bytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace pelmor::test
