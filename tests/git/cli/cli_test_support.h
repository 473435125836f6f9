#pragma once
// What the tests of the command-line backend share: shell scripts that stand in for git or its
// neighbours where a test must see exactly what they are given, and settings made for the length of
// one test (the configured program, environment variables).

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "git/git_program.h"

namespace pelmor::test {

inline std::filesystem::path write_script(const std::filesystem::path& folder, std::string_view name,
                                          std::string_view body) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / name;
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
  return path;
}

// Makes `program` the configured git until the end of the scope.
class ScopedConfiguredGit {
 public:
  explicit ScopedConfiguredGit(const std::filesystem::path& program) {
    git::set_configured_git_executable_path(program.string());
  }
  ~ScopedConfiguredGit() { git::set_configured_git_executable_path(""); }
  ScopedConfiguredGit(const ScopedConfiguredGit&) = delete;
  ScopedConfiguredGit& operator=(const ScopedConfiguredGit&) = delete;
};

// Sets (or, with nullopt, removes) one variable of this process until the end of the scope.
// setenv is not thread-safe: make it before the test starts threads.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = ::getenv(name_.c_str())) old_ = old;
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace pelmor::test
