#pragma once
// One secret of the desktop keyring (the Secret Service over D-Bus), found by the two attributes
// `service` and `account`. Entries planted by other tools with the same two attributes are found
// as well: the match is on the attributes alone.
//
// Every call blocks on D-Bus and may wait on an unlock prompt, so it belongs on a task-pool thread;
// on the thread that runs the main loop it refuses without asking the keyring. A failure is
// credentialStoreUnavailable without detail: the keyring's own message is not passed on.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ai/ai_error.h"

namespace pelmor::ai {

struct KeyringEntry {
  std::string service;
  std::string account;
  std::string label;  // what keyring managers show for it
};

// The secret, or none when there is no entry.
std::expected<std::optional<std::string>, AiError> read_keyring_entry(const KeyringEntry& entry);
// Creates or replaces the entry's secret.
std::expected<void, AiError> set_keyring_entry(const KeyringEntry& entry, std::string_view secret);
// Removes the entry; that there is none is success.
std::expected<void, AiError> clear_keyring_entry(const KeyringEntry& entry);

}  // namespace pelmor::ai
