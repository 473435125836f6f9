/*
 * Lists the remotes that git commands have configured through the in-process reader and compares
 * them as "name=url" texts, either with fixed expectations or with the command-line backend's
 * answer. The same backend, command_line, is also handed to the reader.
 */
#include "git/inprocess/remotes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_test_support.h"

namespace pelmor::git {
namespace {

using Strings = std::vector<std::string>;

Strings describe(const std::vector<RemoteInfo>& remotes) {
  Strings texts;
  for (const auto& remote : remotes) texts.push_back(remote.name + "=" + remote.url);
  return texts;
}

class InProcessRemotes : public test::LibraryTest {
 public:
  std::vector<RemoteInfo> remotes() {
    auto listed = inprocess::get_remotes({.repo_path = repo.string()}, command_line);
    EXPECT_TRUE(listed) << (listed ? "" : display_text(listed.error()));
    return listed ? *listed : std::vector<RemoteInfo>{};
  }
};

TEST_F(InProcessRemotes, AreListedByNameWithTheirFetchOrElsePushUrl) {
  git({"remote", "add", "upstream", "https://example.com/upstream.git"});
  git({"remote", "add", "origin", "/srv/with space/repo.git"});
  git({"remote", "set-url", "--push", "origin", "ssh://push.example.com/repo.git"});
  git({"config", "remote.pushonly.pushurl", "ssh://example.com/push-only.git"});
  git({"config", "remote.nothing.fetch", "+refs/heads/*:refs/remotes/nothing/*"});
  // origin shows its fetch URL although a push URL is set, pushonly falls back to its push URL,
  // and `nothing`, with neither, is left out. The order is by name, not by creation.
  EXPECT_EQ(describe(remotes()), (Strings{"origin=/srv/with space/repo.git", "pushonly=ssh://example.com/push-only.git",
                                          "upstream=https://example.com/upstream.git"}));
}

TEST_F(InProcessRemotes, ARepositoryWithoutRemotesHasNone) { EXPECT_TRUE(remotes().empty()); }

TEST_F(InProcessRemotes, AgreeWithGitOnRemotesWithAFetchUrl) {
  git({"remote", "add", "upstream", "https://example.com/upstream.git"});
  git({"remote", "add", "short", "gh:someone/project.git"});
  git({"config", "url.https://github.com/.insteadOf", "gh:"});
  // Both prefixes fit gh:someone/project.git, and git applies the longest. The "gh:" rule must
  // win, leaving someone/project.git after its base; the "g" rule would leave
  // h:someone/project.git.
  git({"config", "--add", "url.https://mirror.example/.insteadOf", "g"});
  git({"remote", "add", "origin", "/srv/with space/repo.git"});
  git({"remote", "set-url", "--push", "origin", "ssh://push.example.com/repo.git"});
  auto through_git = command_line.get_remotes({.repo_path = repo.string()});
  ASSERT_TRUE(through_git) << display_text(through_git.error());
  EXPECT_EQ(describe(remotes()), describe(*through_git));
}

}  // namespace
}  // namespace pelmor::git
