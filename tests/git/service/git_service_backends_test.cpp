// The service with its two real backends on a real repository: the status of one unstaged change
// comes back in the words of the backend the setting chooses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "../inprocess/library_leak_suppression.h"
#include "../inprocess/library_test_support.h"
#include "git/service/git_service.h"
#include "settings/settings.h"
#include "support/json_record.h"

namespace pelmor::git {
namespace {

class GitServiceBackends : public test::LibraryTest {};

TEST_F(GitServiceBackends, TheStatusWordFollowsTheChosenBackend) {
  write("a.txt", "one\n");
  commit_all("first");
  write("a.txt", "two\n");
  GitService service;

  auto status_word = [&](settings::BackendMode mode) {
    service.settings().set_backend_mode(mode);
    auto status = service.get_repo_status({.repo_path = repo.string()});
    EXPECT_TRUE(status) << display_text(status.error());
    if (!status || status->changed_files.size() != 1) return std::string("(no single change)");
    EXPECT_EQ(status->changed_files[0].path, "a.txt");
    return status->changed_files[0].status;
  };
  EXPECT_EQ(status_word(settings::BackendMode::default_mode), "modified");
  EXPECT_EQ(status_word(settings::BackendMode::git_cli_only), " M");
  EXPECT_EQ(status_word(settings::BackendMode::default_mode), "modified");
}

// A URL's password lives in the configuration, for git; no reply hands it to a page, whichever
// backend read it.
TEST_F(GitServiceBackends, RepliesCarryUrlsWithoutTheirPasswords) {
  write("a.txt", "one\n");
  const std::string head = commit_all("first");
  git({"remote", "add", "origin", "https://ada:s3cret@h.test/r.git"});
  git({"remote", "add", "mirror", "ssh://ada:s3cret@h.test:22/r.git"});
  write(".gitmodules", "[submodule \"sub\"]\n\tpath = sub\n\turl = https://bob:s3cret@h.test/sub.git\n");
  git({"update-index", "--add", "--cacheinfo", "160000," + head + ",sub"});
  git({"config", "submodule.sub.url", "https://bob:s3cret@h.test/sub.git"});
  GitService service;
  for (const settings::BackendMode mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    SCOPED_TRACE(mode == settings::BackendMode::default_mode ? "in process" : "command line");
    service.settings().set_backend_mode(mode);
    const auto remotes = service.get_remotes({.repo_path = repo.string()});
    ASSERT_TRUE(remotes) << display_text(remotes.error());
    const std::string listed = support::write_json(*remotes);
    EXPECT_EQ(listed.find("s3cret"), std::string::npos) << listed;
    EXPECT_NE(listed.find("https://ada@h.test/r.git"), std::string::npos) << listed;
    EXPECT_NE(listed.find("ssh://ada@h.test:22/r.git"), std::string::npos) << listed;

    const auto status = service.get_repo_status({.repo_path = repo.string()});
    ASSERT_TRUE(status) << display_text(status.error());
    ASSERT_EQ(status->submodules.size(), 1u);
    const std::string shown = support::write_json(*status);
    EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
    EXPECT_EQ(status->submodules[0].configured_url, "https://bob@h.test/sub.git");
    EXPECT_EQ(status->submodules[0].local_url, "https://bob@h.test/sub.git");
    EXPECT_FALSE(status->submodules[0].sync_required);  // compared with their passwords
  }
  // git still has them.
  EXPECT_EQ(git({"config", "remote.origin.url"}), "https://ada:s3cret@h.test/r.git\n");
}

// A single untracked file whose name is not UTF-8, asked for by the name the replies show it by.
TEST_F(GitServiceBackends, AnUntrackedFileWhoseNameIsNotUtf8IsDiscarded) {
  write("a.txt", "one\n");
  commit_all("first");
  GitService service;
  for (const settings::BackendMode mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    SCOPED_TRACE(mode == settings::BackendMode::default_mode ? "in process" : "command line");
    service.settings().set_backend_mode(mode);
    write("caf\xE9.txt", "latin-1 name\n");
    const auto status = service.get_repo_status({.repo_path = repo.string()});
    ASSERT_TRUE(status) << display_text(status.error());
    const std::vector<std::string>& shown = status->unversioned_files;
    ASSERT_EQ(shown, std::vector<std::string>{"caf\xEF\xBF\xBD.txt"});
    const auto discarded = service.discard_file({.repo_path = repo.string(), .file_path = shown[0]});
    ASSERT_TRUE(discarded) << display_text(discarded.error());
    EXPECT_FALSE(std::filesystem::exists(repo / "caf\xE9.txt"));
    EXPECT_TRUE(std::filesystem::exists(repo / "a.txt"));
  }
}

// A repository another user owns is refused in git's words, whichever backend reads it: the
// library's own ("config value 'safe.directory' was not found") says nothing of ownership.
TEST_F(GitServiceBackends, ARepositoryOfAnotherUserIsRefusedAsGitRefusesIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user takes root";
  write("a.txt", "one\n");
  commit_all("first");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(repo)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), 4242, 4242), 0);
  }
  ASSERT_EQ(::chown(repo.c_str(), 4242, 4242), 0);
  GitService service;
  for (const settings::BackendMode mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    SCOPED_TRACE(mode == settings::BackendMode::default_mode ? "in process" : "command line");
    service.settings().set_backend_mode(mode);
    const auto opened = service.active_read_handler()->validate_repo_path(repo.string());
    ASSERT_FALSE(opened);
    const auto status = service.get_repo_status({.repo_path = repo.string()});
    ASSERT_FALSE(status);
    for (const std::string& text : {display_text(opened.error()), display_text(status.error())}) {
      EXPECT_NE(text.find("detected dubious ownership"), std::string::npos) << text;
      EXPECT_EQ(text.find("gix"), std::string::npos) << text;
      EXPECT_EQ(text.find("was not found"), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace pelmor::git
