/*
 * Looks for an absolute base folder in the environment and then in the account's record, and
 * appends the application identifier. The choice works on a lookup function and a value passed in,
 * so it reads no global state itself; process_application_config_folder supplies the real ones.
 */
#include "config_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "app_identity.h"

namespace pelmor::support {
namespace {

// Unset, empty and relative values all fail alike, which lets the caller go on to the next source.
bool absolute_text(const std::optional<std::string>& path) { return path && path->starts_with('/'); }

}  // namespace

std::optional<std::string> process_variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> user_config_folder(const VariableLookup& variable,
                                                        const std::optional<std::string>& account_home) {
  if (auto config_home = variable("XDG_CONFIG_HOME"); absolute_text(config_home)) return *config_home;
  if (auto home = variable("HOME"); absolute_text(home)) return std::filesystem::path(*home) / ".config";
  if (absolute_text(account_home)) return std::filesystem::path(*account_home) / ".config";
  return std::nullopt;
}

std::optional<std::filesystem::path> application_config_folder(const VariableLookup& variable,
                                                               const std::optional<std::string>& account_home) {
  auto base = user_config_folder(variable, account_home);
  if (!base) return std::nullopt;
  return *base / app_identity.identifier;
}

std::optional<std::string> account_home_folder() {
  // This may be -1 when the system names no size; 16384 bytes then serve.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives a zero result with `found` null, so both are checked.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return std::nullopt;
  if (entry.pw_dir == nullptr) return std::nullopt;
  // Copied because pw_dir points into `buffer`, which ends with this call.
  return std::string(entry.pw_dir);
}

std::optional<std::filesystem::path> process_application_config_folder() {
  return application_config_folder(process_variable, account_home_folder());
}

}  // namespace pelmor::support
