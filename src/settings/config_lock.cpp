/*
 * Turns a file's path into a held lock, or an error naming that path.
 */
#include "settings/config_lock.h"

#include <fmt/format.h>

namespace pelmor::settings {

std::expected<ConfigFileLock, std::string> lock_config_file(const std::filesystem::path& file) {
  // Appending keeps the extension, so config.toml and config.json would lock separately.
  auto lock = support::lock_file(file.string() + ".lock");
  if (!lock) return std::unexpected(fmt::format("cannot lock {}: {}", file.string(), lock.error().message()));
  return std::move(*lock);
}

}  // namespace pelmor::settings
