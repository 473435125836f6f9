/*
 * Copies the process's variables into a map that decisions are read from. The setters change the
 * process alone, so a snapshot taken earlier keeps the old values and must be taken again to see a
 * change.
 */
#include "startup/environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace pelmor::startup {

std::optional<std::string> Environment::get(std::string_view name) const {
  auto found = variables.find(name);
  if (found == variables.end()) return std::nullopt;
  return found->second;
}

Environment process_environment() {
  Environment environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The first '=' ends the name, so "A=b=c" gives A the value "b=c". An entry without one is
    // skipped, and of a repeated name emplace keeps the first.
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    environment.variables.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return environment;
}

std::expected<void, std::string> set_process_variable(const std::string& name, const std::string& value) {
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) {
    return std::unexpected("cannot set " + name + ": " + std::strerror(errno));
  }
  return {};
}

std::expected<void, std::string> unset_process_variable(const std::string& name) {
  if (::unsetenv(name.c_str()) != 0) {
    return std::unexpected("cannot unset " + name + ": " + std::strerror(errno));
  }
  return {};
}

}  // namespace pelmor::startup
