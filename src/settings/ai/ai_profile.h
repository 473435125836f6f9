#pragma once
// One stored AI provider configuration: which provider, at which address, with which model and
// reasoning effort. The settings hold the profiles in order and name the selected one by its id.

#include <string>
#include <type_traits>

#include "settings/ai/ai_effort_capability.h"
#include "settings/ai/ai_enumerations.h"
#include "support/record_description.h"

namespace pelmor::ai {

// The defaults are those of a new profile; the readers fill every absent key from them.
struct AiProfile {
  std::string id = "default";  // names the profile byte for byte
  std::string name;            // what the user calls it
  AiProvider provider = AiProvider::open_router;
  std::string endpoint;  // base address of the provider's interface; empty: the provider's own
  std::string model;     // model identifier of requests
  AiReasoningPreference reasoning_preference = AiReasoningPreference::automatic;
  AiEffortCapability effort_capability;

  friend bool operator==(const AiProfile&, const AiProfile&) = default;
};

constexpr auto json_description(std::type_identity<AiProfile>) {
  using R = AiProfile;
  using support::defaulted;
  using support::field;
  return support::record<R>("AiProfile", field("id", &R::id, defaulted), field("name", &R::name, defaulted),
                            field("provider", &R::provider, defaulted), field("endpoint", &R::endpoint, defaulted),
                            field("model", &R::model, defaulted),
                            field("reasoningPreference", &R::reasoning_preference, defaulted),
                            field("effortCapability", &R::effort_capability, defaulted));
}

}  // namespace pelmor::ai
