/*
 * Checks the commit markers read in process: HEAD's commit and message, the upstream's short name
 * and the upstream's commit. The tests shape a repository with git commands, read it through
 * markers() and compare the result with fixed values or with the command line's reply to the same
 * request. The read is also handed a command line, and the last test shows git being started when
 * the folder lies in no repository.
 */
#include "git/inprocess/commit_markers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "library_test_support.h"

namespace pelmor::git {
namespace {

class InProcessMarkers : public test::LibraryTest {
 public:
  // A failed read is recorded as a test failure and replaced by empty markers, so a test that
  // expects nullopt cannot pass on an error.
  CommitMarkers markers() {
    auto read = inprocess::get_commit_markers({.repo_path = repo.string()}, command_line);
    EXPECT_TRUE(read) << (read ? "" : display_text(read.error()));
    return read ? *read : CommitMarkers{};
  }
};

TEST_F(InProcessMarkers, TheUpstreamComesFromTheBranchSettings) {
  write("a.txt", "1\n");
  const std::string head = commit_all("first");
  // The remote maps its branches to refs/remotes/origin/, as a clone sets it up.
  git({"config", "remote.origin.url", "/nowhere"});
  git({"config", "remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"});
  // The name and the head are expected separately because the name needs the settings alone:
  // origin with refs/heads/main but no tracking ref gives "origin/main" and no upstream head.
  struct Case {
    std::optional<std::string> remote;
    std::optional<std::string> merge;
    bool tracking_ref;
    std::optional<std::string> upstream_ref;
    bool upstream_head;
  };
  // A merge setting that is no refs/heads/ name maps through no refspec: git names no upstream.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, false, std::nullopt, false},   {"origin", std::nullopt, true, std::nullopt, false},
      {"origin", "refs/heads/main", false, "origin/main", false}, {"origin", "main", false, std::nullopt, false},
      {"origin", "refs/heads/main", true, "origin/main", true},
  };
  for (const auto& c : cases) {
    // The cases share one repository, so the previous round's state is cleared first. On the first
    // round there is nothing to unset and git reports an error, which is left unread here.
    fixture.run_git(repo, {"config", "--unset", "branch.main.remote"});
    fixture.run_git(repo, {"config", "--unset", "branch.main.merge"});
    fixture.run_git(repo, {"update-ref", "-d", "refs/remotes/origin/main"});
    if (c.remote) git({"config", "branch.main.remote", *c.remote});
    if (c.merge) git({"config", "branch.main.merge", *c.merge});
    if (c.tracking_ref) git({"update-ref", "refs/remotes/origin/main", head});
    const CommitMarkers read = markers();
    EXPECT_EQ(read.local_head, head);
    EXPECT_EQ(read.upstream_ref, c.upstream_ref) << c.merge.value_or("-");
    EXPECT_EQ(read.upstream_head, c.upstream_head ? std::optional<std::string>(head) : std::nullopt);
  }
}

TEST_F(InProcessMarkers, ADetachedHeadHasNoUpstreamAndNoCommitNoHead) {
  git({"config", "branch.main.remote", "origin"});
  git({"config", "branch.main.merge", "refs/heads/main"});
  EXPECT_EQ(markers().local_head, std::nullopt);
  write("a.txt", "1\n");
  const std::string head = commit_all("first");
  git({"update-ref", "refs/remotes/origin/main", head});
  // The branch settings and the tracking ref stay in place, so the missing upstream can come from
  // the detached HEAD alone.
  git({"checkout", "--quiet", "--detach"});
  const CommitMarkers read = markers();
  EXPECT_EQ(read.local_head, head);
  EXPECT_EQ(read.upstream_ref, std::nullopt);
  EXPECT_EQ(read.upstream_head, std::nullopt);
}

TEST_F(InProcessMarkers, HeadsWholeMessageIsGivenAsGitGivesIt) {
  EXPECT_EQ(markers().local_head_message, std::nullopt);
  write("a.txt", "1\n");
  write("message", "Subject line\n\nBody one\nBody two\n\nSigned-off-by: A <a@example.com>\n");
  git({"add", "a.txt"});
  git({"commit", "--quiet", "--file", (repo / "message").string()});
  // The final newline is gone, while the blank lines and the trailer stay.
  const std::string whole = "Subject line\n\nBody one\nBody two\n\nSigned-off-by: A <a@example.com>";
  EXPECT_EQ(markers().local_head_message, whole);
  auto through_git = command_line.get_commit_markers({.repo_path = repo.string()});
  ASSERT_TRUE(through_git);
  EXPECT_EQ(through_git->local_head_message, whole);
}

TEST_F(InProcessMarkers, AFolderOutsideAnyRepositoryGetsGitsAnswer) {
  const RepoRequest request{.repo_path = outside().string()};
  test::RecordingGit recording(fixture.root() / "bin");
  auto read = inprocess::get_commit_markers(request, command_line);
  // Checked before the direct command line call below, which could start git itself.
  EXPECT_TRUE(recording.ran());
  auto through_git = command_line.get_commit_markers(request);
  ASSERT_EQ(read.has_value(), through_git.has_value());
  if (read) {
    EXPECT_EQ(support::write_json(*read), support::write_json(*through_git));
  } else {
    EXPECT_EQ(display_text(read.error()), display_text(through_git.error()));
  }
}

}  // namespace
}  // namespace pelmor::git
