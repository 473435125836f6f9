#pragma once
// How many threads one read shares its work among, for every read that splits its work.

#include <cstddef>

namespace pelmor::support {

// One thread for each `items_per_thread` items, at least one, never more than `most` nor more than
// the machine's cores.
std::size_t parallel_read_threads(std::size_t items, std::size_t items_per_thread, std::size_t most);

}  // namespace pelmor::support
