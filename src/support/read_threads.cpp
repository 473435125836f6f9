/*
 * Turns an item count into a bounded thread count, rounding down.
 */
#include "read_threads.h"

#include <algorithm>
#include <thread>

namespace pelmor::support {

std::size_t parallel_read_threads(std::size_t items, std::size_t items_per_thread, std::size_t most) {
  // hardware_concurrency() gives 0 when the count is unknown.
  const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
  const std::size_t wanted = items / std::max<std::size_t>(items_per_thread, 1);
  // With `most` 0, the outer max keeps clamp's upper bound from falling below 1.
  return std::clamp<std::size_t>(wanted, 1, std::max<std::size_t>(std::min(most, cores), 1));
}

}  // namespace pelmor::support
