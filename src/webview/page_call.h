#pragma once
// A command call as a page posts it to the "ipc" message handler: {cmd, callback, error, payload}
// with the arguments as JSON text, so that only the task that runs the command parses them.

#include <jsc/jsc.h>

#include <cstdint>
#include <optional>
#include <string>

namespace pelmor::webview {

struct PageCall {
  std::string command;
  std::uint64_t callback = 0;
  std::uint64_t error = 0;
  std::string payload_json;
  // Set for a message whose ids can be answered but whose command name or arguments are not text:
  // it is refused on the error id, as the page's promise waits for one answer or the other.
  std::optional<std::string> refusal{};
};

// The call a message carries. None for a message that is no object or lacks an id to answer on
// (a whole number a double holds exactly): nothing can reach the page's promise then.
std::optional<PageCall> read_page_call(JSCValue* message);

}  // namespace pelmor::webview
