#include "ai/api/ai_request_budget.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace pelmor::ai {

namespace {

constexpr std::uint64_t request_limit = 64;
constexpr std::uint64_t request_byte_limit = std::uint64_t{2} * 1024 * 1024;
constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();

// The compact length, or the largest count for a body that cannot be written (invalid UTF-8).
std::uint64_t compact_length(const nlohmann::json& body) {
  try {
    return body.dump().size();
  } catch (const nlohmann::json::exception&) {
    return most;
  }
}

}  // namespace

std::expected<void, AiError> AiRequestBudget::charge(const nlohmann::json& body) {
  ++requests;
  const std::uint64_t length = compact_length(body);
  request_bytes = length > most - request_bytes ? most : request_bytes + length;
  if (requests > request_limit || request_bytes > request_byte_limit) {
    return std::unexpected(ai_error(error_code::operation_budget_exceeded));
  }
  return {};
}

}  // namespace pelmor::ai
