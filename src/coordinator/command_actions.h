#pragma once
// What an instance does with a command another instance sent it: the events, windows, clone-window
// options and settings reload each command means, and the reply's status and message.

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "coordinator/control_server.h"
#include "git/records/clone_requests.h"

namespace pelmor::coordinator {

// The parts of the running application the commands reach. A part left empty is one the
// application does not have: no window, no settings to consult or reload, nowhere to keep options.
struct InstanceHost {
  // An app-wide event to every window.
  std::function<void(std::string_view event, const nlohmann::ordered_json& payload)> emit;
  std::function<bool(std::string_view label)> has_window;
  // Shows the window and gives it the input focus; a failure is of no consequence.
  std::function<void(std::string_view label)> show_and_focus;
  // The enableLocalCopy setting.
  std::function<bool()> local_copy_enabled;
  // Keeps the options for the clone window's page, replacing any it has not taken yet.
  std::function<void(git::CloneWindowStartupOptions options)> store_clone_options;
  // Takes in the settings another instance saved to the configuration file, away from the thread
  // that acts on the commands (the file may be long to read), then calls `then`.
  std::function<void(std::function<void()> then)> reload_settings;
};

CommandOutcome act_on_command(const CoordinatorCommand& command, const InstanceHost& host);

}  // namespace pelmor::coordinator
