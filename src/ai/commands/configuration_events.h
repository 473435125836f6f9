#pragma once
// The announcement after a change of AI profiles, keys, consent or accounts: every window of this
// instance hears "ai-configuration-updated" and every other running instance is told to reload its
// settings.

#include <functional>
#include <string_view>

#include "ai/ai_operation_frame.h"

namespace pelmor::ai {

inline constexpr std::string_view ai_configuration_updated_event = "ai-configuration-updated";

struct AiConfigurationEvents {
  AiEventSink windows;                    // this instance's windows
  std::function<void()> other_instances;  // may wait on other processes: never on the main thread
};

// The event with payload null, then the other instances; either may be missing, neither fails.
void emit_configuration_updated(const AiConfigurationEvents& events);

}  // namespace pelmor::ai
