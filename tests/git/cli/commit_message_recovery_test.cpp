/*
 * Checks which message get_commit_message_recovery offers from COMMIT_EDITMSG, the file where git
 * leaves the text of a commit. The tests write that file directly or let git commit write it, then
 * call recover() and tell three outcomes apart: an error, no message, or a message with its time.
 * They cover the cleaning of the text, the comparison with HEAD's message, the file time, files
 * that cannot be read as text, and a linked work tree.
 */
#include "git/cli/commit_message_recovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "git_fixture.h"
#include "special_files.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

class CommitMessageRecoveryTest : public ::testing::Test {
 protected:
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();
  // Holds for the main work tree, where .git is a directory; a linked work tree keeps this file
  // elsewhere.
  fs::path edit_message = repo / ".git" / "COMMIT_EDITMSG";

  // The outer expected carries an error and the inner optional says whether there is a message, so
  // a test has to check both before it reads one.
  std::expected<std::optional<CommitMessageRecovery>, GitError> recover() {
    return get_commit_message_recovery({.repo_path = repo.string()});
  }
};

TEST_F(CommitMessageRecoveryTest, OffersTheLastMessageWithoutItsComments) {
  struct Case {
    const char* contents;
    std::optional<std::string> message;
  };
  // Comment lines go before the ends are trimmed: " # not a comment" starts with a space when
  // lines are dropped, so it stays and loses the space afterwards. CRLF becomes LF, and a text
  // with nothing left is no message rather than an empty one.
  const std::vector<Case> cases = {
      {"Fix the parser\n\n# Please enter the commit message\n#\tmodified: a.c\n", "Fix the parser"},
      {"\n  Subject\r\n\r\nBody line\r\n# comment\r\nlast\n\n", "Subject\n\nBody line\nlast"},
      {" # not a comment: only a '#' at the very start counts\n",
       "# not a comment: only a '#' at the very start counts"},
      {"; the configured comment character is not consulted\n", "; the configured comment character is not consulted"},
      {"# Please enter the commit message\n#\n# On branch main\n", std::nullopt},
      {"\n \n\t\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    fixture.write_file(repo, ".git/COMMIT_EDITMSG", c.contents);
    auto recovered = recover();
    ASSERT_TRUE(recovered) << display_text(recovered.error());
    // Compared with an assertion first, because the message is read through the optional below.
    ASSERT_EQ(recovered->has_value(), c.message.has_value()) << c.contents;
    if (c.message) {
      EXPECT_EQ((*recovered)->message, *c.message);
    }
  }
}

// Git leaves every commit's message in COMMIT_EDITMSG: only one that did not become HEAD's is
// offered, a long message with a body and trailers included.
TEST_F(CommitMessageRecoveryTest, TheMessageOfTheCommitMadeIsNotOffered) {
  const std::string message = "Subject line\n\nBody one\nBody two\n\nSigned-off-by: A <a@example.com>";
  fixture.write_file(repo, "a.txt", "a\n");
  fixture.write_file(fixture.root(), "message", message + "\n");
  fixture.git(repo, {"add", "a.txt"});
  fixture.git(repo, {"commit", "--quiet", "--file", (fixture.root() / "message").string()});
  // The commit succeeded, so the text in COMMIT_EDITMSG is also HEAD's message and there is
  // nothing to recover.
  auto recovered = recover();
  ASSERT_TRUE(recovered) << display_text(recovered.error());
  EXPECT_FALSE(*recovered);

  fixture.write_file(repo, "b.txt", "b\n");
  // The commit-msg hook runs once git has written the message down.
  fixture.write_file(repo, ".git/hooks/commit-msg", "#!/bin/sh\nexit 1\n");
  // Git ignores a hook that is not executable; without this the second commit would succeed and
  // leave nothing to offer.
  fs::permissions(repo / ".git" / "hooks" / "commit-msg", fs::perms::owner_all);
  // The subject is the same as HEAD's and only the body differs, so a comparison of subjects alone
  // would wrongly treat this message as committed.
  fixture.write_file(fixture.root(), "message", "Subject line\n\nBody one, changed\n");
  fixture.git(repo, {"add", "b.txt"});
  EXPECT_FALSE(
      fixture.run_git(repo, {"commit", "--quiet", "--file", (fixture.root() / "message").string()}).succeeded());
  recovered = recover();
  ASSERT_TRUE(recovered && *recovered);
  EXPECT_EQ((*recovered)->message, "Subject line\n\nBody one, changed");
}

TEST_F(CommitMessageRecoveryTest, GivesTheFileTimeInMilliseconds) {
  fixture.write_file(repo, ".git/COMMIT_EDITMSG", "Message\n");
  // The first entry is the access time, the second the modification time. They share the second
  // and differ in the fraction, so a result ending in 123 would mean the wrong one was read. The
  // expected 987 also shows that 987.654321 ms is cut, not rounded up to 988.
  const struct timespec times[2] = {{1700000000, 123456789}, {1700000000, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, edit_message.c_str(), times, 0), 0);

  auto recovered = recover();

  ASSERT_TRUE(recovered && *recovered);
  EXPECT_EQ((*recovered)->updated_at, 1700000000987ULL);
}

TEST_F(CommitMessageRecoveryTest, NoFileIsNoRecoveryAndAnUnreadableOneIsAnError) {
  // A repository without a commit has no COMMIT_EDITMSG yet, and that is an ordinary empty result.
  auto nothing = recover();
  ASSERT_TRUE(nothing) << display_text(nothing.error());
  EXPECT_FALSE(*nothing);

  // A lone E9 byte is "é" in Latin-1 but not valid UTF-8; it has to give an error, not altered
  // text.
  fixture.write_file(repo, ".git/COMMIT_EDITMSG", "caf\xE9\n");
  auto latin1 = recover();
  ASSERT_FALSE(latin1);
  EXPECT_TRUE(std::holds_alternative<GitError::Io>(latin1.error().value));

  fs::remove(edit_message);
  fs::create_directory(edit_message);
  auto folder = recover();
  ASSERT_FALSE(folder);
  EXPECT_TRUE(std::holds_alternative<GitError::Io>(folder.error().value));
}

// Git writes a regular file; in its place, a FIFO would hold an ordinary read for good and a link
// to /dev/zero would never end. Each is an error with the system's words, at once.
TEST_F(CommitMessageRecoveryTest, ASpecialFileInItsPlaceIsAnErrorAtOnce) {
  test::SpecialFiles special;
  // Pointers to member functions let one loop create each kind of file. The link's text is that of
  // ELOOP, which an open with O_NOFOLLOW gives when the path is a link.
  const struct {
    void (test::SpecialFiles::*make)(const fs::path&);
    const char* text;
  } cases[] = {
      {&test::SpecialFiles::fifo, "I/O error: No such device or address"},
      {&test::SpecialFiles::socket, "I/O error: No such device or address"},
      {&test::SpecialFiles::link_to_zero, "I/O error: Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    // Clears the file of the previous round; on the first round there is none, and remove then
    // just returns false. For the link it removes the link, not its target.
    fs::remove(edit_message);
    (special.*c.make)(edit_message);
    auto recovered = recover();
    ASSERT_FALSE(recovered) << c.text;
    EXPECT_EQ(display_text(recovered.error()), c.text);
  }
}

TEST_F(CommitMessageRecoveryTest, FindsTheFileOfALinkedWorkTree) {
  fixture.commit_all(repo, "first");
  const fs::path linked = fixture.root() / "linked";
  fixture.git(repo, {"worktree", "add", "--quiet", "-b", "side", linked.string()});
  // In a linked work tree .git is a file that points to a directory of its own, so the test asks
  // git for that directory and puts the message there.
  std::string git_directory = fixture.git(linked, {"rev-parse", "--absolute-git-dir"});
  git_directory.pop_back();
  fixture.write_file(git_directory, "COMMIT_EDITMSG", "From the linked work tree\n");

  auto recovered = get_commit_message_recovery({.repo_path = linked.string()});

  ASSERT_TRUE(recovered && *recovered);
  EXPECT_EQ((*recovered)->message, "From the linked work tree");
}

}  // namespace
}  // namespace pelmor::git
