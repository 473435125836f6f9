/*
 * Checks the details of one commit read in process: once field by field and then as JSON against
 * git's answer, and once with names that must be refused. A refusal has to be the library's own
 * kind of error, with no git process started.
 */
#include "git/inprocess/commit_details.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_test_support.h"

namespace pelmor::git {
namespace {

using Strings = std::vector<std::string>;

class InProcessDetails : public test::LibraryTest {};

TEST_F(InProcessDetails, ReadsEveryFieldOfTheCommit) {
  // The author and committer expected below are the mapped ones, so the mailmap has to be applied
  // to both.
  write(".mailmap", "Ada Mapped <mapped@example.com> <ada@example.com>\n");
  write("a.txt", "1\n");
  const std::string parent = commit_all_at("parent", "2024-05-01T14:30:05+02:00");
  write("a.txt", "2\n");
  // The two-line first paragraph is the subject. The body starts after it and ends before the
  // trailer, which is returned separately.
  const std::string commit = commit_all_at(
      "Subject line\ncontinued\n\nThe body.\n\nSecond paragraph.\n\nSigned-off-by: Ada <ada@example.com>\n",
      "2024-05-02T08:00:00-05:30");
  git({"tag", "zeta"});
  git_at("2024-05-02T08:00:00-05:30", {"tag", "-a", "-m", "annotated", "alpha"});
  // Points at the parent, so it must not appear among the commit's tags. Those come by name: zeta
  // was made first but follows alpha.
  git({"tag", "elsewhere", parent});

  // The spaces and the newline around the id must be ignored.
  auto details =
      inprocess::get_commit_details({.repo_path = repo.string(), .commit_hash = "  " + commit + "\n"}, command_line);
  ASSERT_TRUE(details) << display_text(details.error());
  EXPECT_EQ(details->hash, commit);
  EXPECT_EQ(details->author, "Ada Mapped");
  EXPECT_EQ(details->author_email, "mapped@example.com");
  EXPECT_EQ(details->committer, "Ada Mapped");
  EXPECT_EQ(details->author_date, "2024-05-02T08:00:00-05:30");
  EXPECT_EQ(details->committer_date, "2024-05-02T08:00:00-05:30");
  EXPECT_EQ(details->parent_hashes, (Strings{parent}));
  EXPECT_EQ(details->body, "The body.\n\nSecond paragraph.");
  ASSERT_EQ(details->trailers.size(), 1u);
  EXPECT_EQ(details->trailers[0].key, "Signed-off-by");
  EXPECT_EQ(details->tags, (Strings{"alpha", "zeta"}));

  auto through_git = command_line.get_commit_details({.repo_path = repo.string(), .commit_hash = commit});
  ASSERT_TRUE(through_git) << display_text(through_git.error());
  EXPECT_EQ(support::write_json(*details), support::write_json(*through_git));
}

TEST_F(InProcessDetails, OnlyAFullCommitIdIsAcceptedAndGitIsNeverAsked) {
  write("a.txt", "1\n");
  const std::string commit = commit_all("first");
  std::string tree = git({"rev-parse", "HEAD^{tree}"});
  tree.pop_back();
  // In turn: a shortened id, the id of a tree, a full-length id of no object here, an id whose
  // first digit became a dash, and a name git itself would resolve.
  for (const std::string& hash :
       {commit.substr(0, 7), tree, std::string(40, 'a'), std::string("-") + commit.substr(1), std::string("HEAD")}) {
    test::RecordingGit recording(fixture.root() / ("bin-" + hash.substr(0, 3)));
    auto details = inprocess::get_commit_details({.repo_path = repo.string(), .commit_hash = hash}, command_line);
    ASSERT_FALSE(details) << hash;
    EXPECT_TRUE(std::holds_alternative<GitError::RepositoryLibrary>(details.error().value))
        << display_text(details.error());
    EXPECT_FALSE(recording.ran()) << hash;
  }
}

}  // namespace
}  // namespace pelmor::git
