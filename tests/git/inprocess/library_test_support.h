#pragma once
// What the tests of the in-process backend share: a repository fixture whose environment is on
// this process and whose configuration is the only one the repository library reads (the
// library ignores GIT_CONFIG_NOSYSTEM and GIT_CONFIG_GLOBAL and would read this machine's
// /etc/gitconfig), commits at chosen times, and a stand-in git that records whether it ran.

#include <git2.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../cli/cli_test_support.h"
#include "git/cli/cli_git_handler.h"
#include "git/inprocess/repository.h"
#include "git_fixture.h"
#include "process_runner.h"

namespace pelmor::test {

// Points the library's system, global and XDG configuration at the fixture for one scope.
class ScopedLibraryConfiguration {
 public:
  explicit ScopedLibraryConfiguration(const GitFixture& fixture) {
    git::inprocess::initialise_repository_library();
    set(GIT_CONFIG_LEVEL_SYSTEM, (fixture.root() / "no-system-configuration").string().c_str());
    set(GIT_CONFIG_LEVEL_GLOBAL, fixture.home().string().c_str());
    set(GIT_CONFIG_LEVEL_XDG, (fixture.home() / ".config" / "git").string().c_str());
  }
  ~ScopedLibraryConfiguration() {
    for (int level : {GIT_CONFIG_LEVEL_SYSTEM, GIT_CONFIG_LEVEL_GLOBAL, GIT_CONFIG_LEVEL_XDG}) set(level, nullptr);
  }
  ScopedLibraryConfiguration(const ScopedLibraryConfiguration&) = delete;
  ScopedLibraryConfiguration& operator=(const ScopedLibraryConfiguration&) = delete;

 private:
  static void set(int level, const char* path) {
    if (git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, path) < 0) ADD_FAILURE() << "cannot set a search path";
  }
};

class LibraryTest : public ::testing::Test {
 public:
  GitFixture fixture;
  ScopedGitEnvironment environment{fixture};
  ScopedLibraryConfiguration configuration{fixture};
  std::filesystem::path repo = fixture.init_repository();
  // The backend the readers hand what the library cannot read to, as the service hands it.
  git::CliGitHandler command_line;

  void write(const std::filesystem::path& relative, std::string_view contents) {
    fixture.write_file(repo, relative, contents);
  }
  std::string git(std::vector<std::string> arguments) { return fixture.git(repo, std::move(arguments)); }
  std::string commit_all(std::string_view message) { return fixture.commit_all(repo, message); }

  // a.txt changed on main and on topic from one base, main checked out: merging topic conflicts.
  void make_diverged_branches() {
    write("a.txt", "base\n");
    commit_all("base");
    git({"checkout", "--quiet", "-b", "topic"});
    write("a.txt", "topic\n");
    commit_all("topic change");
    git({"checkout", "--quiet", "main"});
    write("a.txt", "main\n");
    commit_all("main change");
  }

  // Runs git with both dates at `date` (as git reads dates), so that commits get distinct times.
  std::string git_at(const std::string& date, std::vector<std::string> arguments,
                     std::optional<std::string> stdin_bytes = std::nullopt) {
    support::ProcessOptions options{.argv = {"git"}, .working_directory = repo};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.environment = fixture.environment();
    options.environment.emplace_back("GIT_AUTHOR_DATE", date);
    options.environment.emplace_back("GIT_COMMITTER_DATE", date);
    options.unset_environment = fixture.unset_environment();
    options.stdin_bytes = std::move(stdin_bytes);
    auto output = support::run_process(options);
    EXPECT_TRUE(output && output->succeeded()) << (output ? output->stderr_text() : output.error().message);
    return output ? output->stdout_text() : std::string();
  }

  // Stages everything and commits it at `date`; returns the new commit's id.
  std::string commit_all_at(std::string_view message, const std::string& date) {
    git({"add", "--all"});
    git_at(date, {"commit", "--quiet", "--allow-empty", "-m", std::string(message)});
    return head();
  }

  std::string head() {
    std::string id = git({"rev-parse", "HEAD"});
    while (!id.empty() && id.back() == '\n') id.pop_back();
    return id;
  }

  // A folder that is in no repository.
  std::filesystem::path outside() {
    const std::filesystem::path folder = fixture.root() / "outside";
    std::filesystem::create_directories(folder);
    return folder;
  }
};

// Makes a script that records each start and then runs the real git the configured program
// until the end of the scope: ran() says whether anything started git.
class RecordingGit {
 public:
  explicit RecordingGit(const std::filesystem::path& folder)
      : log_(folder / "git-starts.log"),
        configured_(write_script(folder, "recording-git", "echo \"$*\" >> '" + log_.string() + "'\nexec git \"$@\"")) {}
  bool ran() const { return std::filesystem::exists(log_); }
  std::string starts() const {
    std::ifstream file(log_);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path log_;
  ScopedConfiguredGit configured_;
};

}  // namespace pelmor::test
