#pragma once
// The OpenRouter options of one AI profile: the data policy asked of OpenRouter, its routing
// preferences and whether failures carry its diagnostic identifiers. Every profile holds one,
// whatever its provider; they count only for requests to OpenRouter. Nothing here is checked: the
// prices, latency and throughput are texts that the request builder parses.

#include <string>
#include <type_traits>
#include <vector>

#include "settings/ai/ai_enumerations.h"
#include "support/record_description.h"

namespace pelmor::ai {

// The defaults are those of a new profile; the readers fill every absent key from them.
struct OpenRouterSettings {
  OpenRouterPrivacy privacy = OpenRouterPrivacy::no_data_collection;
  bool allow_fallbacks = true;     // other providers may serve when the first choice fails
  bool require_parameters = true;  // only providers that take every parameter of the request
  OpenRouterRoutingStrategy routing_strategy = OpenRouterRoutingStrategy::default_order;
  std::string max_prompt_price;                  // a decimal number as text; empty: no limit
  std::string max_completion_price;              // likewise
  std::vector<std::string> preferred_providers;  // tried first, in this order
  std::vector<std::string> allowed_providers;    // the only ones used; empty: all
  std::vector<std::string> ignored_providers;    // never used
  std::string preferred_max_latency;             // a decimal number as text; empty: none
  std::string preferred_min_throughput;          // likewise
  bool diagnostics = false;                      // a failed reply's error carries OpenRouter's identifiers

  friend bool operator==(const OpenRouterSettings&, const OpenRouterSettings&) = default;
};

constexpr auto json_description(std::type_identity<OpenRouterSettings>) {
  using R = OpenRouterSettings;
  using support::defaulted;
  using support::field;
  return support::record<R>("OpenRouterSettings", field("privacy", &R::privacy, defaulted),
                            field("allowFallbacks", &R::allow_fallbacks, defaulted),
                            field("requireParameters", &R::require_parameters, defaulted),
                            field("routingStrategy", &R::routing_strategy, defaulted),
                            field("maxPromptPrice", &R::max_prompt_price, defaulted),
                            field("maxCompletionPrice", &R::max_completion_price, defaulted),
                            field("preferredProviders", &R::preferred_providers, defaulted),
                            field("allowedProviders", &R::allowed_providers, defaulted),
                            field("ignoredProviders", &R::ignored_providers, defaulted),
                            field("preferredMaxLatency", &R::preferred_max_latency, defaulted),
                            field("preferredMinThroughput", &R::preferred_min_throughput, defaulted),
                            field("diagnostics", &R::diagnostics, defaulted));
}

}  // namespace pelmor::ai
