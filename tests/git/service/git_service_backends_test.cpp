// The service with its two real backends on a real repository: the status of one unstaged change
// comes back in the words of the backend the setting chooses.
#include <gtest/gtest.h>

#include "../inprocess/library_leak_suppression.h"
#include "../inprocess/library_test_support.h"
#include "git/service/git_service.h"
#include "settings/settings.h"

namespace pelmor::git {
namespace {

class GitServiceBackends : public test::LibraryTest {};

TEST_F(GitServiceBackends, TheStatusWordFollowsTheChosenBackend) {
  write("a.txt", "one\n");
  commit_all("first");
  write("a.txt", "two\n");
  GitService service;

  auto status_word = [&](BackendMode mode) {
    service.set_backend_mode(mode);
    auto status = service.get_repo_status({.repo_path = repo.string()});
    EXPECT_TRUE(status) << display_text(status.error());
    if (!status || status->changed_files.size() != 1) return std::string("(no single change)");
    EXPECT_EQ(status->changed_files[0].path, "a.txt");
    return status->changed_files[0].status;
  };
  EXPECT_EQ(status_word(BackendMode::default_mode), "modified");
  EXPECT_EQ(status_word(BackendMode::git_cli_only), " M");
  EXPECT_EQ(status_word(BackendMode::default_mode), "modified");
}

}  // namespace
}  // namespace pelmor::git
