/*
 * Runs the real git in child processes against repositories in a temporary folder, with one list
 * of variables set and another removed for each run. The GitFixture constructor fills both lists;
 * run_git hands them to the child, git adds the check for success, and init_repository and
 * commit_all build on git. A git that cannot start or that fails becomes a test failure at once.
 * ScopedGitEnvironment applies the same two lists to the test process itself and puts the former
 * values back when it goes.
 */
#include "git_fixture.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>

namespace pelmor::test {

namespace fs = std::filesystem;

namespace {

// A commit's id is a hash over its author and committer dates too, so both variables get this one
// value; the clock would give new ids on every run.
constexpr std::string_view fixed_date = "2024-01-02T03:04:05+00:00";

std::string trim_trailing_newlines(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

GitFixture::GitFixture() {
  // Creates home as well, which has to exist before .gitconfig can be written into it.
  fs::create_directories(home() / ".config");
  const fs::path global_config = home() / ".gitconfig";
  // The temporary stream leaves an empty file behind, so GIT_CONFIG_GLOBAL names a file that
  // exists from the start.
  std::ofstream(global_config).flush();
  environment_ = {
      {"HOME", home().string()},
      {"XDG_CONFIG_HOME", (home() / ".config").string()},
      {"GIT_CONFIG_NOSYSTEM", "1"},
      {"GIT_CONFIG_GLOBAL", global_config.string()},
      // Discovery never climbs out of the fixture into a repository around it.
      {"GIT_CEILING_DIRECTORIES", root().string()},
      {"GIT_TERMINAL_PROMPT", "0"},
      {"GIT_AUTHOR_NAME", "Ada Tester"},
      {"GIT_AUTHOR_EMAIL", "ada@example.com"},
      {"GIT_AUTHOR_DATE", std::string(fixed_date)},
      {"GIT_COMMITTER_NAME", "Ada Tester"},
      {"GIT_COMMITTER_EMAIL", "ada@example.com"},
      {"GIT_COMMITTER_DATE", std::string(fixed_date)},
  };
  // Set when tests run from inside a Git hook or with injected configuration: each would point
  // git at another repository or add settings.
  unset_environment_ = {"GIT_DIR",
                        "GIT_WORK_TREE",
                        "GIT_INDEX_FILE",
                        "GIT_OBJECT_DIRECTORY",
                        "GIT_ALTERNATE_OBJECT_DIRECTORIES",
                        "GIT_COMMON_DIR",
                        "GIT_NAMESPACE",
                        "GIT_CONFIG_PARAMETERS",
                        "GIT_CONFIG_COUNT"};
}

fs::path GitFixture::init_repository(std::string_view name) {
  const fs::path repository = root() / name;
  // The folder has to exist first, since git runs with it as its working directory.
  fs::create_directories(repository);
  git(repository, {"init", "--quiet", "--initial-branch=main"});
  return repository;
}

void GitFixture::write_file(const fs::path& repository, const fs::path& relative, std::string_view contents) {
  const fs::path path = repository / relative;
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // A file that could not be opened leaves the stream failed as well, so this one check also
  // reports that.
  if (!file) ADD_FAILURE() << "cannot write " << path;
}

support::ProcessOutput GitFixture::run_git(const fs::path& repository, std::vector<std::string> arguments,
                                           std::optional<std::string> stdin_bytes) {
  support::ProcessOptions options;
  options.argv = {"git"};
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  options.working_directory = repository;
  options.environment = environment_;
  options.unset_environment = unset_environment_;
  options.stdin_bytes = std::move(stdin_bytes);
  auto output = support::run_process(options);
  if (!output) {
    ADD_FAILURE() << output.error().message;
    // No process can exit with -1, so this result cannot be taken for a run of git.
    return {.exit_code = -1};
  }
  return *output;
}

// A failure is recorded without ending the caller: the test goes on with whatever git printed,
// which may be empty.
std::string GitFixture::git(const fs::path& repository, std::vector<std::string> arguments) {
  // Put together for the message before the arguments are moved away below.
  std::string command = "git";
  for (const auto& argument : arguments) command += " " + argument;
  auto output = run_git(repository, std::move(arguments));
  if (!output.succeeded()) {
    ADD_FAILURE() << command << " in " << repository << " failed (" << output.exit_code
                  << "): " << output.stderr_text();
  }
  return output.stdout_text();
}

std::string GitFixture::commit_all(const fs::path& repository, std::string_view message) {
  git(repository, {"add", "--all"});
  // With --allow-empty an unchanged tree still gives a new commit instead of an error.
  git(repository, {"commit", "--quiet", "--allow-empty", "-m", std::string(message)});
  return trim_trailing_newlines(git(repository, {"rev-parse", "HEAD"}));
}

ScopedGitEnvironment::ScopedGitEnvironment(const GitFixture& fixture) {
  auto save = [this](const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // Copies the value, because the pointer from getenv may not survive the setenv calls that
    // follow. nullopt stands for a variable that was not set, which differs from one set to an
    // empty string.
    saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
  };
  // The two lists share no name, so each variable is saved once, before its change, and the order
  // of restoring does not matter.
  for (const auto& name : fixture.unset_environment()) {
    save(name);
    ::unsetenv(name.c_str());
  }
  for (const auto& [name, value] : fixture.environment()) {
    save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
}

ScopedGitEnvironment::~ScopedGitEnvironment() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

}  // namespace pelmor::test
