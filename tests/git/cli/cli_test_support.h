#pragma once
// What the tests of the command-line backend share: shell scripts that stand in for git or its
// neighbours where a test must see exactly what they are given, and settings made for the length of
// one test (the configured program, environment variables).

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "git/cli/history_walks.h"
#include "git/git_program.h"

namespace pelmor::test {

// A later page of a history starts reading its whole walk in the background. Waits until no walk
// of `repo` is still being read, so that none reads the environment into the next test, whose
// fixture changes it.
inline void wait_for_history_walks_of(const std::filesystem::path& repo) {
  for (const git::CommitLogScope scope : {git::CommitLogScope::current_checkout, git::CommitLogScope::all_refs}) {
    for (const settings::CommitDateMode date :
         {settings::CommitDateMode::author_date, settings::CommitDateMode::committer_date}) {
      for (const bool topo : {true, false}) {
        git::wait_for_history_walk({.repository = repo.string(), .scope = scope, .date_mode = date, .topo_order = topo},
                                   std::chrono::minutes(1));
      }
    }
  }
}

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

// The git on the search path, as the stand-ins below run it.
inline std::filesystem::path real_git_program() {
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string folder; std::getline(path, folder, ':');) {
    const auto candidate = std::filesystem::path(folder) / "git";
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "/usr/bin/git";
}

// A line of a stand-in git: a run's look-up of the programs of the repository and of those nested
// in it goes to the real git, so that the stand-in plays only the runs under test.
inline std::string programs_look_up_by_real_git() {
  return "case \"$*\" in \"config -z --show-scope --show-origin --includes --get-regexp \"*|\"ls-files -z --stage\"|"
         "\"rev-parse --git-path config --git-path config.worktree --git-path HEAD --git-path index\") exec '" +
         real_git_program().string() + "' \"$@\";; esac\n";
}

// A stand-in made the configured git until the end of the scope: it writes its arguments, one run a
// line, to its log and then runs `body` (by default the real git with the same arguments; $REAL_GIT
// names it).
// The first line of a stand-in git that logs its runs: the listing of the index through which every
// run finds the repositories nested in its own, and the places of each one's configuration files,
// go to the real git unlogged.
inline std::string nested_look_up_by_real_git() {
  return "case \"$*\" in \"ls-files -z --stage\"|"
         "\"rev-parse --git-path config --git-path config.worktree --git-path HEAD --git-path index\") exec '" +
         real_git_program().string() + "' \"$@\";; esac\n";
}

class LoggingGit {
 public:
  explicit LoggingGit(const std::filesystem::path& folder, std::string_view body = {})
      : log_(folder / "git-calls.log"),
        configured_(write_script(folder, "git",
                                 nested_look_up_by_real_git() + "echo \"$*\" >> '" + log_.string() + "'\n" +
                                     programs_look_up_by_real_git() + "REAL_GIT='" + real_git_program().string() +
                                     "'\n" +
                                     (body.empty() ? std::string("exec \"$REAL_GIT\" \"$@\"") : std::string(body)))) {}

  std::string calls() const {
    std::ifstream file(log_);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  // The runs whose command line holds `argument`, one line each.
  std::vector<std::string> calls_with(std::string_view argument) const {
    std::vector<std::string> lines;
    std::istringstream log(calls());
    for (std::string line; std::getline(log, line);) {
      if (line.find(argument) != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
  void clear() const { std::filesystem::remove(log_); }

 private:
  std::filesystem::path log_;
  ScopedConfiguredGit configured_;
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
