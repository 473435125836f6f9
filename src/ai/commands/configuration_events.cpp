/*
 * Calls the two announcement callbacks in turn, so windows hear before any wait on other
 * processes.
 */
#include "ai/commands/configuration_events.h"

#include <nlohmann/json.hpp>

namespace pelmor::ai {

void emit_configuration_updated(const AiConfigurationEvents& events) {
  if (events.windows) events.windows(ai_configuration_updated_event, nullptr);
  if (events.other_instances) events.other_instances();
}

}  // namespace pelmor::ai
