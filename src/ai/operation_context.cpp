/*
 * Supplies the default clocks and works out how much time a step may still take before the run's
 * deadline.
 */
#include "ai/operation_context.h"

#include <algorithm>

namespace pelmor::ai {

std::shared_ptr<const OperationClocks> system_operation_clocks() {
  static const auto clocks = std::make_shared<const OperationClocks>(
      OperationClocks{.monotonic = [] { return std::chrono::steady_clock::now(); },
                      .wall = [] { return std::chrono::system_clock::now(); }});
  return clocks;
}

std::optional<std::chrono::milliseconds> OperationContext::remaining() const {
  // The largest time point is the default and stands for no deadline.
  if (deadline == std::chrono::steady_clock::time_point::max()) return std::nullopt;
  // Rounding up makes 0.4 ms left count as 1 ms, so zero means the deadline is reached.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now());
  return std::max(left, std::chrono::milliseconds::zero());
}

std::chrono::milliseconds OperationContext::time_limit(std::chrono::milliseconds limit) const {
  const auto left = remaining();
  // A limit of 30 s with 5 s left gives 5 s.
  return left ? std::min(limit, *left) : limit;
}

}  // namespace pelmor::ai
