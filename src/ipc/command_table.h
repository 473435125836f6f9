#pragma once
// Every command the pages can call, as data: its exact name, its mode, its parameters in declared
// order, the form of its failures, who announces its settings changes to other instances and what its
// body waits on, which says where it runs.
// The bodies bind to these entries; the registry reads arguments in this order.

#include <span>
#include <string_view>

#include "command_kinds.h"

namespace pelmor {

enum class ParameterKind {
  data,           // the payload member under the key, read as the declared type
  optional_data,  // as data, but a missing member or null gives no value
  channel,        // "__CHANNEL__:<id>" towards the calling page
  app,            // the application handle; never read from the payload
  window,         // the calling window; never read from the payload
  state,          // managed state of the named type; never read from the payload
};

struct ParameterSpec {
  std::string_view key;
  ParameterKind kind;
  std::string_view type;  // the value type, or the managed state's type; empty for app and window
};

enum class FailureForm {
  text,                  // a JSON string
  ai_error,              // the JSON object of AiError
  local_copy_error,      // the JSON object of LocalCopyError
  commit_search_failure  // the JSON object of CommitSearchFailure
};

// Who tells the other running instances that a call changed the settings.
enum class SettingsAnnouncement {
  none,
  registry,  // the registry, after every successful call
  body,      // the body, at its own point, through AppContext::settings_announcer; never the registry
};

struct CommandSpec {
  std::string_view name;
  CommandMode mode;
  std::span<const ParameterSpec> parameters;
  FailureForm failure = FailureForm::text;
  SettingsAnnouncement announcement = SettingsAnnouncement::none;
  CommandWork work = CommandWork::memory;
  WaitKind wait = WaitKind::none;  // for remote work, its share of the blocking pool
};

// Sorted by name.
std::span<const CommandSpec> command_table();

// The entry of that exact name, or null.
const CommandSpec* find_command_spec(std::string_view name);

}  // namespace pelmor
