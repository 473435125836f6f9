#pragma once
// The threads of a watch. A watch that cannot have its thread is of no use, and the process cannot
// do much else either, so failing to start one ends the process.

#include <functional>
#include <thread>

namespace pelmor::watcher {

// Starts `body` on a new thread, or ends the process with "pelmor: fatal: failed to spawn thread".
std::thread start_watcher_thread(std::function<void()> body);

}  // namespace pelmor::watcher
