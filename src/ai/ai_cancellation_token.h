#pragma once
// A cancellation signal shared by an AI run and whoever may stop it. Copies share one state: a
// cancel through any copy is seen by all of them, and wakes every waiter.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>

namespace pelmor::ai {

class AiCancellationToken {
 public:
  AiCancellationToken() : state_(std::make_shared<State>()) {}

  void cancel() const;
  bool cancelled() const;
  // Waits until cancelled or until `timeout` has passed; whether it was cancelled.
  bool wait_for(std::chrono::milliseconds timeout) const;
  // Stopped when the token is cancelled: what blocking steps and std::condition_variable_any wait on.
  std::stop_token stop_token() const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    std::stop_source stop;
  };
  std::shared_ptr<State> state_;
};

}  // namespace pelmor::ai
