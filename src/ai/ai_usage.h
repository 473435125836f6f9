#pragma once
// The token and cost account of one provider reply, as far as the provider states it.

#include <cstdint>
#include <optional>
#include <type_traits>

#include "support/record_description.h"

namespace pelmor::ai {

struct AiUsage {
  std::optional<std::uint64_t> input_tokens;
  std::optional<std::uint64_t> output_tokens;
  std::optional<std::uint64_t> reasoning_tokens;
  std::optional<std::uint64_t> cached_tokens;  // prompt tokens served from the provider's cache
  std::optional<double> cost;
  std::optional<bool> byok;  // billed to the user's own key at the provider

  friend bool operator==(const AiUsage&, const AiUsage&) = default;
};

// Every key written, an absent value as null.
constexpr auto json_description(std::type_identity<AiUsage>) {
  using R = AiUsage;
  using support::field;
  using support::nullable;
  return support::record<R>(
      "AiUsage", field("inputTokens", &R::input_tokens, nullable), field("outputTokens", &R::output_tokens, nullable),
      field("reasoningTokens", &R::reasoning_tokens, nullable), field("cachedTokens", &R::cached_tokens, nullable),
      field("cost", &R::cost, nullable), field("byok", &R::byok, nullable));
}

}  // namespace pelmor::ai
