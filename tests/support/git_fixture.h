#pragma once
// Temporary Git repositories made with the real git, cut off from this machine's and this user's
// configuration (the system configuration here sets a credential helper), with fixed identities
// and dates so that commit ids come out the same on every run.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "process_runner.h"
#include "temporary_folder.h"

namespace pelmor::test {

class GitFixture {
 public:
  GitFixture();  // a fresh temporary folder holding an empty home, removed with the fixture
  GitFixture(const GitFixture&) = delete;
  GitFixture& operator=(const GitFixture&) = delete;

  const std::filesystem::path& root() const { return folder_.path(); }
  std::filesystem::path home() const { return root() / "home"; }

  // What every git run needs set and removed; code under test that starts git gets the same.
  const std::vector<std::pair<std::string, std::string>>& environment() const { return environment_; }
  const std::vector<std::string>& unset_environment() const { return unset_environment_; }

  // `git init` with branch main in root()/name; returns the repository's folder.
  std::filesystem::path init_repository(std::string_view name = "repo");
  void write_file(const std::filesystem::path& repository, const std::filesystem::path& relative,
                  std::string_view contents);
  // Runs git in `repository` with the fixture's environment.
  support::ProcessOutput run_git(const std::filesystem::path& repository, std::vector<std::string> arguments,
                                 std::optional<std::string> stdin_bytes = std::nullopt);
  // Like run_git, but fails the current test unless git succeeds; returns its stdout.
  std::string git(const std::filesystem::path& repository, std::vector<std::string> arguments);
  // Stages everything and commits it; returns the new commit's id.
  std::string commit_all(const std::filesystem::path& repository, std::string_view message);

 private:
  TemporaryFolder folder_;
  std::vector<std::pair<std::string, std::string>> environment_;
  std::vector<std::string> unset_environment_;
};

// Puts a fixture's environment on this whole process, for code that reads it directly (libgit2
// reads HOME and XDG_CONFIG_HOME), and restores the previous values at the end. setenv is not
// thread-safe: make it before the test starts threads.
class ScopedGitEnvironment {
 public:
  explicit ScopedGitEnvironment(const GitFixture& fixture);
  ~ScopedGitEnvironment();
  ScopedGitEnvironment(const ScopedGitEnvironment&) = delete;
  ScopedGitEnvironment& operator=(const ScopedGitEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace pelmor::test
