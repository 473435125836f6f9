#pragma once
// Work that must run on the main thread, asked for by a worker that waits for its outcome.

#include <expected>
#include <functional>
#include <string>

namespace pelmor::webview {

using MainThreadOutcome = std::expected<void, std::string>;

// Runs `work` on the main thread and returns its outcome; call it from a worker thread only. Fails
// with "channel closed" when no main loop runs to take the work (the program is ending); the work
// then never runs, even if a main loop runs later.
MainThreadOutcome call_on_main_thread(std::function<MainThreadOutcome()> work);

}  // namespace pelmor::webview
