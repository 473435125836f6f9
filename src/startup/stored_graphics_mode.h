#pragma once
// The graphics mode stored in the configuration files, read on its own before the settings are
// loaded (the toolkit must be steered before it starts). Reports no error: an unreadable or
// malformed file, a missing key or one that is not a string gives nothing.

#include <filesystem>
#include <optional>
#include <string>

namespace pelmor::startup {

// The top-level `linuxGraphicsMode` string of the legacy JSON file, ASCII-lower-cased (config.toml
// is read by the configuration file's own reader).
std::optional<std::string> read_linux_graphics_mode_from_json(const std::filesystem::path& file);

// The mode stored in the application's configuration folder: config.toml when it exists, whether
// or not it holds the key; else the legacy config.json.
std::optional<std::string> stored_graphics_mode(const std::filesystem::path& config_folder);

}  // namespace pelmor::startup
