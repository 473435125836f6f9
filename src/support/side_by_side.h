#pragma once
// Independent reads run side by side, so that work made of several slow reads (git runs that each
// walk a whole work tree or index) takes about as long as the slowest of them. The one way this
// program runs such reads together.

#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

namespace pelmor::support {

// Starts `read` at once on a thread of its own, its result taken with get(). Dropping the future
// waits for the read, which may therefore refer to what the caller holds. When no thread can be
// started, the read runs in get() instead, on the caller's thread.
template <class Read>
std::future<std::invoke_result_t<Read&>> read_side_by_side(Read read) {
  try {
    return std::async(std::launch::async, read);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, std::move(read));
  }
}

}  // namespace pelmor::support
