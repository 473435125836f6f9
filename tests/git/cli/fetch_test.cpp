/*
 * Fetches into a real repository from its remote and checks three things: the result handed back,
 * the tracking refs left behind, and the git command line that was run. A second clone pushes
 * first where a test needs something new to bring over. Where the command line matters, a logging
 * git is put in place before the call and its log is read afterwards.
 */
#include "git/cli/fetch.h"

#include <gtest/gtest.h>

#include <string>

#include "argument_refusals.h"
#include "sync_test_support.h"

namespace pelmor::git {
namespace {

class Fetch : public ::testing::Test, public test::SyncScene {
 protected:
  // The trailing slash in a ref such as "refs/remotes/origin/" makes git list everything below it,
  // one "hash refname" line each, so one comparison covers the whole set.
  std::string tracking(const std::string& ref) {
    return fixture.git(repo, {"for-each-ref", "--format=%(objectname) %(refname)", ref});
  }
};

TEST_F(Fetch, FetchesTheTrimmedRemoteAfterTheEndOfOptionsAndPrunes) {
  fixture.git(remote.other_clone, {"push", "--quiet", "origin", "main:refs/heads/doomed"});
  // This first fetch creates the tracking ref for doomed. Without it there would be nothing to
  // prune, and the last check would pass for a fetch that prunes nothing.
  git({"fetch", "--quiet", "origin"});
  // An empty source before the colon deletes the branch on the remote.
  fixture.git(remote.other_clone, {"push", "--quiet", "origin", ":refs/heads/doomed"});
  const std::string upstream = test::push_as_other_user(fixture, remote, "b.txt", "b\n");

  const test::LoggingGit logging(fixture.root() / "stub");
  auto fetched = fetch_remote({.repo_path = r(), .remote = " origin "});
  ASSERT_TRUE(fetched) << display_text(fetched.error());
  EXPECT_EQ(fetched->message, "Fetched from remote");
  EXPECT_EQ(fetched->output, std::nullopt);  // git reports on its standard error only
  EXPECT_EQ(fetched->repo_path, r());
  EXPECT_EQ(fetched->backend_used, "git-cli");
  EXPECT_NE(logging.calls().find("fetch --prune --end-of-options origin\n"), std::string::npos) << logging.calls();
  // Equality over the whole listing proves both effects at once: main moved to the pushed commit,
  // and doomed is gone.
  EXPECT_EQ(tracking("refs/remotes/origin/"), upstream + " refs/remotes/origin/main\n");
}

TEST_F(Fetch, WithoutARemoteGitTakesItsDefault) {
  const std::string upstream = test::push_as_other_user(fixture, remote, "b.txt", "b\n");
  auto fetched = fetch_remote({.repo_path = r()});
  ASSERT_TRUE(fetched) << display_text(fetched.error());
  EXPECT_EQ(fetched->message, "Fetched from remote");
  EXPECT_EQ(rev("origin/main"), upstream);
}

TEST_F(Fetch, RemoteNamesAreRefusedBeforeGitRuns) {
  const test::LoggingGit logging(fixture.root() / "stub");
  const auto refusals = test::refusal_texts("Remote name");
  for (const auto& [name, kind] : test::hostile_arguments()) {
    auto fetched = fetch_remote({.repo_path = r(), .remote = name});
    ASSERT_FALSE(fetched) << name;
    EXPECT_EQ(display_text(fetched.error()), refusals.of(kind)) << name;
  }
  // One search after the loop covers all the names, since the log gathers every run.
  EXPECT_EQ(logging.calls().find("fetch"), std::string::npos) << logging.calls();
  EXPECT_FALSE(std::filesystem::exists(repo / "owned"));
}

TEST_F(Fetch, OverGitDaemonAndSmartHttp) {
  const test::GitDaemon daemon(fixture, fixture.root());
  const test::SmartHttpServer http(fixture, fixture.root());
  git({"remote", "add", "daemon", daemon.url("origin.git")});
  git({"remote", "add", "web", http.url("origin.git")});
  // Pushed after both remotes are added, so neither tracking ref exists until its own fetch has
  // run.
  const std::string upstream = test::push_as_other_user(fixture, remote, "b.txt", "b\n");
  for (const std::string name : {"daemon", "web"}) {
    auto fetched = fetch_remote({.repo_path = r(), .remote = name});
    ASSERT_TRUE(fetched) << display_text(fetched.error());
    EXPECT_EQ(rev(name + "/main"), upstream);
  }
}

TEST_F(Fetch, AFailureNamesTheRemoteWithoutItsCredentials) {
  const test::SmartHttpServer refusing(fixture, fixture.root(), test::SmartHttpServer::Mode::refuse_logins);
  git({"remote", "add", "locked", refusing.url("origin.git", "ada:s3cret-token")});
  auto fetched = fetch_remote({.repo_path = r(), .remote = "locked"});
  ASSERT_FALSE(fetched);
  const std::string text = display_text(fetched.error());
  EXPECT_NE(text.find("Git command failed: git fetch --prune --end-of-options locked"), std::string::npos) << text;
  // Searching for a part of the password also catches a message that shows it shortened.
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
}

}  // namespace
}  // namespace pelmor::git
