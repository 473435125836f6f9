#pragma once
// What every blocking step of an AI run takes: the stop that ends it (a cancel, or the run's
// deadline), the deadline itself, and the clocks it reads, which tests replace. A curl transfer
// aborts when the stop comes, a git child ends through the process runner's stop token, and a loop
// checks `should_stop` between its requests.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace pelmor::ai {

struct OperationClocks {
  std::function<std::chrono::steady_clock::time_point()> monotonic;  // durations and deadlines
  std::function<std::chrono::system_clock::time_point()> wall;       // timestamps and generated ids
};

// The system's steady and wall clocks.
std::shared_ptr<const OperationClocks> system_operation_clocks();

struct OperationContext {
  // Triggered by a cancel and, inside the operation frame, when the deadline passes.
  std::stop_token stop{};
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  std::shared_ptr<const OperationClocks> clocks = system_operation_clocks();

  std::chrono::steady_clock::time_point now() const { return clocks->monotonic(); }
  bool stop_requested() const { return stop.stop_requested(); }
  bool expired() const { return now() >= deadline; }
  bool should_stop() const { return stop_requested() || expired(); }
  // The time left before the deadline, zero once it has passed; absent without a deadline.
  std::optional<std::chrono::milliseconds> remaining() const;
  // `limit`, or the time left when that is shorter: the time-out to give one blocking step.
  std::chrono::milliseconds time_limit(std::chrono::milliseconds limit) const;
};

}  // namespace pelmor::ai
