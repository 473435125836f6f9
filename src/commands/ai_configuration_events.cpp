/*
 * Builds the pair of callbacks that announce a configuration change: windows emits through the
 * application handle, other_instances is the context's own announcer.
 */
#include "commands/ai_configuration_events.h"

namespace pelmor::commands {

ai::AiConfigurationEvents configuration_events(const AppContext& app) {
  return {
      .windows = [&handle = app.handle()](std::string_view event,
                                          const nlohmann::ordered_json& payload) { handle.emit_event(event, payload); },
      .other_instances = app.settings_announcer()};
}

}  // namespace pelmor::commands
