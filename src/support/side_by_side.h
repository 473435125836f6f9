#pragma once
// Independent reads run side by side, so that work made of several slow reads (git runs that each
// walk a whole work tree or index) takes about as long as the slowest of them. The one way this
// program runs such reads together.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "thread_group.h"

namespace pelmor::support {

// A read under way, or one to run when its result is taken. Dropping it waits for the read, which
// may therefore refer to what the caller holds.
template <class Result>
class SideBySideRead {
 public:
  SideBySideRead() = default;  // no read: valid() is false

  // `read` on a thread of its own when `own_thread` is set and a thread can be started; else on
  // the caller's thread, in get().
  SideBySideRead(std::move_only_function<Result()> read, bool own_thread) : state_(std::make_unique<State>()) {
    state_->read = std::move(read);
    State* running = state_.get();
    state_->later = !own_thread || !state_->thread.start([running](const std::stop_token&) { running->run(); });
  }

  // Whether a result is still to be taken.
  bool valid() const { return state_ != nullptr; }

  // The read's result, once it has ended; what it threw is thrown here. Taken once: valid() is
  // false after it.
  Result get() {
    const std::unique_ptr<State> state = std::move(state_);
    if (state->later) state->run();
    state->thread.join_all();
    if (state->failure) std::rethrow_exception(state->failure);
    if constexpr (!std::is_void_v<Result>) return std::move(*state->value);
  }

 private:
  using Stored = std::conditional_t<std::is_void_v<Result>, bool, Result>;
  struct State {
    void run() {
      try {
        if constexpr (std::is_void_v<Result>) {
          read();
        } else {
          value.emplace(read());
        }
      } catch (...) {
        failure = std::current_exception();
      }
      read = nullptr;  // what it holds goes with the read, as a thread's would
    }
    std::move_only_function<Result()> read;
    bool later = false;  // the read runs in get(); the caller's thread alone touches it
    std::optional<Stored> value{};
    std::exception_ptr failure{};
    ThreadGroup thread{};  // last, so that its thread is joined before what the thread writes goes
  };

  std::unique_ptr<State> state_;
};

// Starts `read` at once on a thread of its own. When no thread can be started, the read runs in
// get() instead, on the caller's thread.
template <class Read>
SideBySideRead<std::invoke_result_t<Read&>> read_side_by_side(Read read) {
  return SideBySideRead<std::invoke_result_t<Read&>>(std::move(read), true);
}

// `read`, run on the caller's thread when its result is taken: for a read that is worth a thread
// of its own only some of the time.
template <class Read>
SideBySideRead<std::invoke_result_t<Read&>> read_when_taken(Read read) {
  return SideBySideRead<std::invoke_result_t<Read&>>(std::move(read), false);
}

}  // namespace pelmor::support
