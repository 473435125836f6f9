/*
 * Works out where the application's configuration folder lies, without creating or checking it.
 * The environment is asked first, and the account's home, passed in by the caller, is the last
 * resort.
 */
#include "startup/config_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "support/app_identity.h"

namespace pelmor::startup {
namespace {

// A missing, empty or relative path fails alike, so the next source is tried: XDG_CONFIG_HOME
// "conf" with HOME "/home/u" gives "/home/u/.config".
bool absolute(const std::optional<std::string>& path) { return path && path->starts_with('/'); }

}  // namespace

std::optional<std::filesystem::path> user_config_folder(const Environment& environment,
                                                        const std::optional<std::string>& account_home) {
  if (auto config_home = environment.get("XDG_CONFIG_HOME"); absolute(config_home)) return *config_home;
  if (auto home = environment.get("HOME"); absolute(home)) return std::filesystem::path(*home) / ".config";
  if (absolute(account_home)) return std::filesystem::path(*account_home) / ".config";
  return std::nullopt;
}

std::optional<std::filesystem::path> application_config_folder(const Environment& environment,
                                                               const std::optional<std::string>& account_home) {
  auto base = user_config_folder(environment, account_home);
  if (!base) return std::nullopt;
  return *base / support::app_identity.identifier;
}

std::optional<std::string> account_home_folder() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it has no size to suggest.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is no error to getpwuid_r: it returns 0 and leaves the result null, so
  // both are tested.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return std::nullopt;
  if (entry.pw_dir == nullptr) return std::nullopt;
  // The entry's texts lie in the local buffer, so the path is copied out.
  return std::string(entry.pw_dir);
}

}  // namespace pelmor::startup
