#pragma once
// The process environment as start-up reads and changes it: a snapshot to decide from, and the
// one place that writes variables.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pelmor::startup {

// Variables by name; a variable set to the empty text is present.
struct Environment {
  std::map<std::string, std::string, std::less<>> variables;

  bool present(std::string_view name) const { return variables.contains(name); }
  std::optional<std::string> get(std::string_view name) const;
};

// The process's environment as it is now.
Environment process_environment();

// Sets one variable of the process, replacing its value; the error says which variable and why.
std::expected<void, std::string> set_process_variable(const std::string& name, const std::string& value);

// Removes one variable from the process; the error says which variable and why.
std::expected<void, std::string> unset_process_variable(const std::string& name);

}  // namespace pelmor::startup
