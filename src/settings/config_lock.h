#pragma once
// Serialises the read-modify-write of the configuration file between threads and between running
// instances of the program: an exclusive lock on a file beside it ("config.toml.lock"), held for
// the life of the value. The lock file stays; removing it could let two holders in at once.

#include <expected>
#include <filesystem>
#include <string>

#include "support/lock_file.h"

namespace pelmor::settings {

using ConfigFileLock = support::HeldLock;

// Waits until the lock of `file` is free and takes it. Its folder must exist.
std::expected<ConfigFileLock, std::string> lock_config_file(const std::filesystem::path& file);

}  // namespace pelmor::settings
