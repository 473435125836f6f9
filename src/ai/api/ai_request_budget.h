#pragma once
// What one AI operation may send: at most 64 requests and 2 MiB of request JSON in all, retries
// and fallbacks included, so that no loop of retries can run on unbounded.

#include <cstdint>
#include <expected>

#include <nlohmann/json_fwd.hpp>

#include "ai/ai_error.h"

namespace pelmor::ai {

struct AiRequestBudget {
  std::uint64_t requests = 0;
  std::uint64_t request_bytes = 0;  // of the compact bodies, saturating

  // Counts one request of `body`; "operationBudgetExceeded" once either limit is passed. The
  // counts stay, so every later charge fails too.
  std::expected<void, AiError> charge(const nlohmann::json& body);
};

}  // namespace pelmor::ai
