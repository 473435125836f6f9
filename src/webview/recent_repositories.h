#pragma once
// The desktop's recently-used list, written through the toolkit's recent-items manager.

#include <expected>
#include <string>
#include <vector>

namespace pelmor::webview {

// Adds each repository path, in order, as a folder entry that starts this program on it in a new
// window; stops at the first failure, and the entries before it stay. Main thread only.
std::expected<void, std::string> record_accesses(const std::vector<std::string>& paths);

// record_accesses for a worker thread, run on the main thread while the worker waits; see
// call_on_main_thread for when it fails instead.
std::expected<void, std::string> record_accesses_from_worker(std::vector<std::string> paths);

}  // namespace pelmor::webview
