#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace pelmor::startup {

// Runs `work` on a thread of its own with a stack of `stack_bytes` and waits for it. Fails when the
// thread cannot be started; `work` has then not run.
std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work);

}  // namespace pelmor::startup
