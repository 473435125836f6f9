/*
 * Turns a std::system_error from creating a thread into a message on stderr and exit status 101,
 * so callers need no error path.
 */
#include "watcher/watcher_thread.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace pelmor::watcher {

std::thread start_watcher_thread(std::function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error&) {
    std::fputs("pelmor: fatal: failed to spawn thread\n", stderr);
    std::fflush(stderr);
    std::exit(101);
  }
}

}  // namespace pelmor::watcher
