/*
 * Checks get_commit_details and get_commit_files against small repositories built with real git
 * commands. The fixture makes a repository for each test, the test commits into it, and head()
 * supplies the full id to look up or to compare with. The cases run from a commit with body,
 * trailers and tags to a malformed date, a signed commit, refused hashes, an unknown hash and the
 * list of changed files. Both functions return a value or a GitError, so the tests assert which
 * one came back before they read a field.
 */
#include "git/cli/commit_details.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "argument_refusals.h"
#include "cli_test_support.h"
#include "git_fixture.h"
#include "signing_keys.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

class CommitDetailsTest : public ::testing::Test {
 protected:
  // Members are built in this order: the environment needs the fixture, and the repository is
  // created once the environment is in place.
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();

  std::string head() {
    std::string id = fixture.git(repo, {"rev-parse", "HEAD"});
    // rev-parse ends its output with a newline, which would spoil comparisons with the hashes in
    // the details.
    id.pop_back();
    return id;
  }
};

TEST_F(CommitDetailsTest, ReadsTheCommitItsBodyTrailersAndTags) {
  fixture.commit_all(repo, "root");
  const std::string root = head();
  // Each -m becomes a paragraph of its own, giving a subject, a body and a trailer block. --date
  // sets the author date alone, so the two dates differ and a mix-up of author and committer would
  // show.
  fixture.git(repo, {"commit", "--quiet", "--allow-empty", "--date=2020-05-06T07:08:09+02:00", "-m", "Subject line",
                     "-m", "Why it changed.\n\n  indented", "-m", "Signed-off-by: Ada Tester <ada@example.com>"});
  const std::string commit = head();
  fixture.git(repo, {"tag", "lightweight"});
  fixture.git(repo, {"tag", "-a", "annotated", "-m", "a tag"});

  // A nine-digit abbreviation with spaces around it: the spaces are dropped, and the details must
  // still report the full hash.
  auto details = get_commit_details({.repo_path = repo.string(), .commit_hash = "  " + commit.substr(0, 9) + " "});

  ASSERT_TRUE(details) << display_text(details.error());
  EXPECT_EQ(details->hash, commit);
  EXPECT_EQ(details->author, "Ada Tester");
  EXPECT_EQ(details->author_email, "ada@example.com");
  EXPECT_EQ(details->author_date, "2020-05-06T07:08:09+02:00");
  EXPECT_EQ(details->committer, "Ada Tester");
  EXPECT_EQ(details->committer_date, "2024-01-02T03:04:05+00:00");
  // The body holds neither the subject nor the trailer block, and keeps its blank line and
  // indentation.
  EXPECT_EQ(details->body, "Why it changed.\n\n  indented");
  EXPECT_EQ(details->trailers, (std::vector<CommitTrailer>{{"Signed-off-by", "Ada Tester <ada@example.com>"}}));
  EXPECT_EQ(details->parent_hashes, std::vector<std::string>{root});
  // Both kinds of tag count, and the expected order is by name: "annotated" comes first although
  // it was made second.
  EXPECT_EQ(details->tags, (std::vector<std::string>{"annotated", "lightweight"}));

  // The root commit covers the empty values: no parent, no body, and no tags because both tags
  // point at its child.
  auto root_details = get_commit_details({.repo_path = repo.string(), .commit_hash = root});
  ASSERT_TRUE(root_details);
  EXPECT_TRUE(root_details->parent_hashes.empty());
  EXPECT_TRUE(root_details->tags.empty());
  EXPECT_TRUE(root_details->body.empty());
}

// Old imports wrote lines whose date git cannot read; git then states no date, and neither do the
// details (git itself would hand back its own placeholder).
TEST_F(CommitDetailsTest, ADateGitCannotReadIsNoDate) {
  // mktree on empty input stores the empty tree, so the tree that the hand-written commit names
  // exists in the repository.
  fixture.run_git(repo, {"mktree"}, "");
  const std::string object =
      "tree 4b825dc642cb6eb9a060e54bf8d69288fbee4904\n"
      "author Bare <bare@example.com> 1700000000\n"
      "committer Offset <offset@example.com> 1700000000 +0100\n\nNo offset\n";
  // The author line has no time zone, which hash-object's format check would reject; --literally
  // skips that check and -w stores the object.
  std::string id =
      fixture.run_git(repo, {"hash-object", "-t", "commit", "--literally", "-w", "--stdin"}, object).stdout_text();
  // Keeps the 40 hex digits of the id and drops the newline after them.
  id = id.substr(0, 40);

  auto details = get_commit_details({.repo_path = repo.string(), .commit_hash = id});

  ASSERT_TRUE(details) << display_text(details.error());
  EXPECT_EQ(details->author, "Bare");
  EXPECT_EQ(details->author_date, "");
  // 1700000000 is 22:13:20 UTC on that day, so the offset +0100 makes it 23:13:20. The committer's
  // date is read although the author's is not.
  EXPECT_EQ(details->committer_date, "2023-11-14T23:13:20+01:00");
}

TEST_F(CommitDetailsTest, ASignedCommitReadsTheSameWhenTheLogWouldShowSignatures) {
  const test::SshKeyPair key = test::make_ssh_key(fixture.root() / "keys" / "id_ed25519", "ada@laptop");
  fixture.git(repo, {"-c", "gpg.format=ssh", "-c", "user.signingkey=" + key.private_key.string(), "commit", "--quiet",
                     "--allow-empty", "-S", "-m", "Signed", "-m", "Body"});
  // With this setting git log also prints the result of checking the signature, text that must not
  // end up in the hash or the body.
  fixture.git(repo, {"config", "log.showSignature", "true"});

  auto details = get_commit_details({.repo_path = repo.string(), .commit_hash = head()});

  ASSERT_TRUE(details) << display_text(details.error());
  EXPECT_EQ(details->hash, head());
  EXPECT_EQ(details->body, "Body");
}

TEST_F(CommitDetailsTest, RefusesAHashThatIsBlankOrLooksLikeAnOption) {
  // A git that would leave a mark if it ran at all.
  const fs::path mark = fixture.root() / "git-ran";
  // The script touches the mark before it hands over to git, so the check after the loop covers
  // both functions for all the hashes tried.
  const test::ScopedConfiguredGit git(
      test::write_script(fixture.root() / "bin", "git", "touch '" + mark.string() + "'\nexec git \"$@\""));
  auto refusals = test::refusal_texts("Commit hash");
  // Replaces just the blank text; the other kinds keep the shared wording.
  refusals.blank = "Invalid input: Commit hash is required";
  for (const auto& [hash, kind] :
       test::hostile_arguments({test::RefusalKind::blank, test::RefusalKind::option, test::RefusalKind::padded})) {
    auto details = get_commit_details({.repo_path = repo.string(), .commit_hash = hash});
    ASSERT_FALSE(details) << hash;
    EXPECT_EQ(display_text(details.error()), refusals.of(kind)) << hash;
    // A blank hash asks for no commit's files: an empty list.
    auto files = get_commit_files({.repo_path = repo.string(), .commit_hash = hash});
    if (kind == test::RefusalKind::blank) {
      ASSERT_TRUE(files) << hash;
      EXPECT_TRUE(files->empty());
    } else {
      ASSERT_FALSE(files) << hash;
      EXPECT_EQ(display_text(files.error()), refusals.of(kind)) << hash;
    }
  }
  EXPECT_FALSE(fs::exists(mark));
}

TEST_F(CommitDetailsTest, AnUnknownCommitIsGitsError) {
  fixture.commit_all(repo, "root");
  // Sixteen hex digits are a well-formed abbreviation, so the argument check lets them through and
  // the failure comes from the git command itself.
  auto details = get_commit_details({.repo_path = repo.string(), .commit_hash = "0123456789abcdef"});
  ASSERT_FALSE(details);
  EXPECT_TRUE(std::holds_alternative<GitError::CommandFailed>(details.error().value));
}

TEST_F(CommitDetailsTest, ListsTheFilesACommitChanged) {
  fixture.write_file(repo, "kept.txt", "one\n");
  fixture.write_file(repo, "gone.txt", "bye\n");
  // The text moves unchanged to the new name, so rename detection would pair the two paths. The
  // list is expected to show a deletion and an addition instead.
  fixture.write_file(repo, "old name.txt", "a long enough text to be found again after a move\n");
  fixture.write_file(repo, "tool.sh", "echo\n");
  fixture.commit_all(repo, "root");
  fixture.write_file(repo, "kept.txt", "two\n");
  fs::remove(repo / "gone.txt");
  fixture.git(repo, {"mv", "old name.txt", "new name.txt"});
  // By default git prints a name with non-ASCII bytes or quotes in an escaped, quoted form; the
  // list must give the name's real bytes.
  fixture.write_file(repo, "caf\xC3\xA9 \"quoted\".txt", "new\n");
  fixture.git(repo, {"update-index", "--chmod=+x", "tool.sh"});
  fs::remove(repo / "tool.sh");
  // Turning a regular file into a symbolic link is a type change to git, which has its own status
  // letter; here it is expected as "modified".
  fs::create_symlink("kept.txt", repo / "tool.sh");
  fixture.commit_all(repo, "changes");

  auto files = get_commit_files({.repo_path = repo.string(), .commit_hash = head()});

  ASSERT_TRUE(files) << display_text(files.error());
  std::vector<std::pair<std::string, std::string>> listed;
  for (const CommitFileItem& file : *files) listed.emplace_back(file.path, file.status);
  // The expected order is that of the path bytes, not the order in which the changes were made.
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{{"caf\xC3\xA9 \"quoted\".txt", "added"},
                                                                      {"gone.txt", "deleted"},
                                                                      {"kept.txt", "modified"},
                                                                      {"new name.txt", "added"},
                                                                      {"old name.txt", "deleted"},
                                                                      {"tool.sh", "modified"}}));
}

}  // namespace
}  // namespace pelmor::git
