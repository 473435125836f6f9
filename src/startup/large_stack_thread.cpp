/*
 * Hands a callable to a new POSIX thread by address and blocks until it ends.
 */
#include "startup/large_stack_thread.h"

#include <pthread.h>

#include <cstring>

namespace pelmor::startup {
namespace {

void* run_work(void* work) {
  (*static_cast<std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work) {
  pthread_attr_t attributes;
  if (int error = ::pthread_attr_init(&attributes); error != 0) return std::unexpected(std::strerror(error));
  // The pthread calls return their error code instead of setting errno. A refused size skips the
  // creation, and the attributes are destroyed either way.
  int error = ::pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  // The thread gets a pointer to this function's own parameter, which stays alive because the join
  // below comes before the return.
  if (error == 0) error = ::pthread_create(&thread, &attributes, run_work, &work);
  ::pthread_attr_destroy(&attributes);
  if (error != 0) return std::unexpected(std::strerror(error));
  ::pthread_join(thread, nullptr);
  return {};
}

}  // namespace pelmor::startup
