// A repository whose own configuration names programs (an fsmonitor hook, a textconv driver, a
// clean filter and a filter process) is opened, its status, line counts and diffs read by both
// backends: none of those programs runs. Each leaves a marker file when it runs, and the same reads
// by plain git make every marker, so the repository is shown to be hostile.
#include "git/repository_programs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "git/git_runner.h"
#include "git/service/git_service.h"
#include "inprocess/library_leak_suppression.h"
#include "inprocess/library_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class RepositoryPrograms : public test::LibraryTest {
 protected:
  RepositoryPrograms() {
    write(".gitattributes", "*.txt filter=hostile diff=hostile\n*.dat filter=worker\n");
    write("a.txt", "one\n");
    write("b.dat", "bytes\n");
    commit_all("first");
    const fs::path fsmonitor = test::write_script(fixture.root(), "fsmonitor", "touch '" + marker("fsmonitor") + "'");
    git({"config", "core.fsmonitor", fsmonitor.string()});
    git({"config", "diff.hostile.textconv", "touch '" + marker("textconv") + "'; cat"});
    git({"config", "filter.hostile.clean", "touch '" + marker("clean") + "'; cat"});
    git({"config", "filter.hostile.smudge", "cat"});
    git({"config", "filter.hostile.required", "true"});
    git({"config", "filter.worker.process", "touch '" + marker("process") + "'; false"});
    // Same sizes, new times: git must read the content to know whether the files changed.
    write("a.txt", "two\n");
    write("b.dat", "BYTES\n");
    write("c.txt", "untracked\n");
  }

  std::string marker(std::string_view program) const {
    return (fixture.root() / ("ran-" + std::string(program))).string();
  }

  Strings programs_that_ran() const {
    Strings ran;
    for (const char* program : {"fsmonitor", "textconv", "clean", "process"}) {
      if (fs::exists(marker(program))) ran.emplace_back(program);
    }
    return ran;
  }

  void forget_markers() const {
    for (const char* program : {"fsmonitor", "textconv", "clean", "process"}) fs::remove(marker(program));
  }
};

TEST_F(RepositoryPrograms, PlainGitRunsThemAll) {
  fixture.run_git(repo, {"status"});
  fixture.run_git(repo, {"diff", "--", "a.txt"});
  fixture.run_git(repo, {"diff", "--", "b.dat"});
  EXPECT_EQ(programs_that_ran(), (Strings{"fsmonitor", "textconv", "clean", "process"}));
}

// Every command that loads the index would start the fsmonitor hook: no run does. The filters
// still run where they are not turned off, as staging needs them.
TEST_F(RepositoryPrograms, NoRunStartsTheFsmonitorHook) {
  for (const char* command : {"status", "ls-files", "diff-files"}) {
    // The worker filter's process fails, and may fail the status with it: only what ran counts here.
    static_cast<void>(run_git({.arguments = {command}, .working_directory = repo}));
  }
  EXPECT_EQ(programs_that_ran(), (Strings{"clean", "process"}));
}

TEST_F(RepositoryPrograms, AReadWithThemOffRunsNoneAndStillAnswers) {
  auto status =
      run_git({.arguments = {"status", "--porcelain=v1"}, .working_directory = repo, .repository_filters = false});
  ASSERT_TRUE(status) << display_text(status.error());
  EXPECT_EQ(*status, " M a.txt\n M b.dat\n?? c.txt");
  auto diff = run_git(
      {.arguments = {"diff", "--no-textconv", "--", "a.txt"}, .working_directory = repo, .repository_filters = false});
  ASSERT_TRUE(diff) << display_text(diff.error());
  EXPECT_NE(diff->find("+two"), std::string::npos) << *diff;
  EXPECT_EQ(programs_that_ran(), Strings{});
}

TEST_F(RepositoryPrograms, TheWindowsReadsInBothBackendsRunNone) {
  GitService service;
  for (const BackendMode mode : {BackendMode::default_mode, BackendMode::git_cli_only}) {
    SCOPED_TRACE(mode == BackendMode::default_mode ? "in process" : "command line");
    forget_markers();
    service.set_backend_mode(mode);
    const auto reader = service.active_read_handler();
    EXPECT_TRUE(reader->validate_repo_path(repo.string()));
    auto status = service.get_repo_status({.repo_path = repo.string()});
    ASSERT_TRUE(status) << display_text(status.error());
    EXPECT_EQ(status->changed_files.size(), 2u);
    for (const bool staged : {false, true}) {
      for (const char* path : {"a.txt", "b.dat", "c.txt"}) {
        EXPECT_TRUE(service.cli()->get_numstat({.repo_path = repo.string(), .file_path = path, .staged = staged}));
        auto diff = service.get_diff({.repo_path = repo.string(), .file_path = path, .staged = staged});
        EXPECT_TRUE(diff) << path << ": " << display_text(diff.error());
      }
    }
    EXPECT_EQ(programs_that_ran(), Strings{});
  }
}

}  // namespace
}  // namespace pelmor::git
