/*
 * Exercises discard_file on real repositories: tracked changes go back to their last state,
 * untracked entries are deleted, and whatever could not be recovered from elsewhere stays. Each
 * test builds a work tree, discards a path through the fixture's discard helper, and compares both
 * the returned message and what is left on disk. The refusals matter as much as the deletions, so
 * after an error the tests look at the files that should have survived.
 */
#include "git/cli/discard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "working_copy_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class Discard : public test::WorkingCopyTest {
 public:
  // Gives the success message or the error text as one string, so a single comparison tells a
  // discard from a refusal and also fixes the wording.
  std::string discard(const std::string& path) {
    auto result = discard_file({.repo_path = repo.string(), .file_path = path});
    return result ? result->message : display_text(result.error());
  }
  // Asks about the entry itself without following a link, so a link counts as present even when
  // its target is gone.
  bool exists(const fs::path& relative) { return fs::exists(fs::symlink_status(repo / relative)); }
};

TEST_F(Discard, UntrackedEntriesGoAndTrackedFilesAreRestored) {
  write("tracked.txt", "one\n");
  write("dir/kept.txt", "kept\n");
  fixture.commit_all(repo, "first");
  write("tracked.txt", "edited\n");
  write("new.txt", "new\n");
  write("untracked/deep/file.txt", "x\n");
  write("dir/kept.txt", "edited\n");
  write("dir/beside.txt", "untracked beside tracked\n");

  EXPECT_EQ(discard("tracked.txt"), "Discarded changes in tracked.txt");
  EXPECT_EQ(read("tracked.txt"), "one\n");
  EXPECT_EQ(discard("new.txt"), "Discarded changes in new.txt");
  EXPECT_FALSE(exists("new.txt"));
  // The trailing slash is how git status names a folder that is untracked as a whole.
  EXPECT_EQ(discard("untracked/"), "Discarded changes in untracked/");
  EXPECT_FALSE(exists("untracked"));

  // A folder of tracked edits and untracked files: the edits are restored, nothing is deleted.
  EXPECT_EQ(discard("dir"), "Discarded changes in dir");
  EXPECT_EQ(read("dir/kept.txt"), "kept\n");
  EXPECT_EQ(read("dir/beside.txt"), "untracked beside tracked\n");
}

TEST_F(Discard, ThePathIsTakenAsGiven) {
  make_twin_files();
  // The message has two spaces because the second one belongs to the file name.
  EXPECT_EQ(discard(" lead.txt"), "Discarded changes in  lead.txt");
  EXPECT_EQ(read(" lead.txt"), "spaced\n");
  EXPECT_EQ(read("lead.txt"), "lead\nedited\n");
  write("new ", "untracked\n");
  // The twin without the trailing space shows which file a trimmed path would have deleted.
  write("new", "untracked too\n");
  EXPECT_EQ(discard("new "), "Discarded changes in new ");
  EXPECT_FALSE(exists("new "));
  EXPECT_TRUE(exists("new"));
  EXPECT_EQ(discard(" \t"), "Invalid input: File path is required");
}

TEST_F(Discard, IgnoredFilesStayAsGitCleanLeavesThem) {
  write(".gitignore", ".env\nbuild/\n");
  fixture.commit_all(repo, "ignore rules");
  write("untracked/.env", "SECRET=1\n");
  write("untracked/code.txt", "x\n");
  write("untracked/build/out.o", "o\n");
  write("untracked/only-ignored/.env", "SECRET=2\n");
  write("untracked/plain/deep/file.txt", "y\n");
  // Git does not list empty folders, but this one must go with the rest of the discarded folder.
  fs::create_directories(repo / "untracked" / "empty");

  EXPECT_EQ(discard("untracked/"), "Discarded changes in untracked/");
  EXPECT_EQ(read("untracked/.env"), "SECRET=1\n");
  EXPECT_EQ(read("untracked/build/out.o"), "o\n");
  // A folder whose only content is ignored stays too, since removing it would take the ignored
  // file along.
  EXPECT_EQ(read("untracked/only-ignored/.env"), "SECRET=2\n");
  for (const auto* gone : {"untracked/code.txt", "untracked/plain", "untracked/empty"}) {
    EXPECT_FALSE(exists(gone)) << gone;
  }
  // Nothing of it is left to discard: git lists no untracked entry there now.
  EXPECT_EQ(git({"status", "--porcelain", "--", "untracked"}), "");
}

TEST_F(Discard, AnotherRepositoryInsideIsNeverDeleted) {
  write("a.txt", "a\n");
  fixture.commit_all(repo, "first");
  // The fixture's path starts above the work tree, so this places a second repository inside the
  // one under test.
  const fs::path nested = fixture.init_repository("repo/outer/nested");
  fixture.write_file(nested, "work.txt", "unpushed\n");
  fixture.commit_all(nested, "only here");
  write("outer/loose.txt", "loose\n");
  // A linked work tree has a .git file instead of a .git folder, so both forms must be recognised
  // as a repository.
  git({"worktree", "add", "--quiet", "-b", "side", (repo / "holder" / "linked").string()});
  write("holder/loose.txt", "loose\n");

  struct Case {
    std::string path;
    std::string repository;
  };
  for (const Case& c :
       {Case{"outer/", "outer/nested"}, Case{"outer/nested/", "outer/nested"}, Case{"holder/", "holder/linked"}}) {
    EXPECT_EQ(discard(c.path), "Invalid input: Cannot discard " + c.path + ": it holds the Git repository " +
                                   c.repository + ", whose commits would be lost");
  }
  EXPECT_EQ(fixture.git(nested, {"log", "--format=%s"}), "only here\n");
  // The loose files beside the repositories are still there, so a refusal leaves the folder whole
  // instead of deleting up to the point where the repository is found.
  EXPECT_TRUE(exists("outer/loose.txt"));
  EXPECT_TRUE(exists("holder/loose.txt"));
  EXPECT_TRUE(exists("holder/linked/.git"));
  // Git marks a linked work tree as prunable once its folder is gone.
  EXPECT_EQ(git({"worktree", "list", "--porcelain"}).find("prunable"), std::string::npos);
}

// A bare clone has no ".git" inside: its own folder is the repository, as git itself opens it.
TEST_F(Discard, ABareRepositoryInsideIsNeverDeleted) {
  write("a.txt", "a\n");
  fixture.commit_all(repo, "first");
  git({"clone", "--quiet", "--bare", repo.string(), (repo / "mirror.git").string()});
  git({"clone", "--quiet", "--bare", repo.string(), (repo / "keep" / "deep" / "copy.git").string()});
  write("keep/loose.txt", "loose\n");
  // The only copy of a commit: made in a scratch clone that is then deleted.
  const fs::path scratch = fixture.root() / "scratch";
  fixture.git(fixture.root(), {"clone", "--quiet", (repo / "mirror.git").string(), scratch.string()});
  fixture.write_file(scratch, "work.txt", "unpushed\n");
  fixture.commit_all(scratch, "only in the mirror");
  fixture.git(scratch, {"push", "--quiet", "origin", "HEAD"});
  fs::remove_all(scratch);
  // Not a repository: a folder that has only some of a repository's names.
  fs::create_directories(repo / "lookalike" / "objects");
  // HEAD and objects exist but refs does not, and git needs all three to treat a folder as a
  // repository. This folder is therefore ordinary untracked content and is deleted below.
  write("lookalike/HEAD", "ref: refs/heads/main\n");

  struct Case {
    std::string path;
    std::string repository;
  };
  // The repository is found whether the path names it directly, with or without the slash, or
  // names a folder one or two levels above it.
  for (const Case& c : {Case{"mirror.git", "mirror.git"}, Case{"mirror.git/", "mirror.git"},
                        Case{"keep/", "keep/deep/copy.git"}, Case{"keep/deep", "keep/deep/copy.git"}}) {
    EXPECT_EQ(discard(c.path), "Invalid input: Cannot discard " + c.path + ": it holds the Git repository " +
                                   c.repository + ", whose commits would be lost");
  }
  EXPECT_EQ(fixture.git(repo / "mirror.git", {"log", "-1", "--format=%s"}), "only in the mirror\n");
  EXPECT_TRUE(exists("keep/loose.txt"));
  EXPECT_TRUE(exists("keep/deep/copy.git/HEAD"));
  EXPECT_EQ(discard("lookalike/"), "Discarded changes in lookalike/");
  EXPECT_FALSE(exists("lookalike"));
}

TEST_F(Discard, ADeletedTrackedFileComesBack) {
  write("gone.txt", "back\n");
  fixture.commit_all(repo, "first");
  fs::remove(repo / "gone.txt");
  EXPECT_EQ(discard("gone.txt"), "Discarded changes in gone.txt");
  EXPECT_EQ(read("gone.txt"), "back\n");
}

TEST_F(Discard, PathsThatReachBeyondOneEntryAreRefused) {
  write("a.txt", "a\n");
  fixture.commit_all(repo, "first");
  write("new.txt", "new\n");
  // These are empty paths, the work tree itself, ways out of it, git's own folder at the top or
  // further down, and spellings with extra parts. "./new.txt" is refused although new.txt exists
  // and could be discarded under its plain name.
  const Strings refused = {"",     " ",           ".",        "./",   "..",       "../x", "a/../..", "/etc/passwd",
                           ".git", ".git/config", "sub/.git", "a//b", "./new.txt"};
  for (const auto& path : refused) {
    const std::string message = discard(path);
    EXPECT_TRUE(message.starts_with("Invalid input: File path")) << "[" << path << "] " << message;
  }
  EXPECT_TRUE(exists("new.txt"));
  EXPECT_TRUE(exists(".git/config"));
}

TEST_F(Discard, SymbolicLinksAreRemovedNotFollowed) {
  write("a.txt", "a\n");
  fixture.commit_all(repo, "first");
  const fs::path outside = fixture.root() / "outside";
  fixture.write_file(outside, "precious.txt", "keep me\n");
  fs::create_directory_symlink(outside, repo / "link");
  // Only the link is removed; deleting through it would empty a folder outside the repository.
  EXPECT_EQ(discard("link"), "Discarded changes in link");
  EXPECT_FALSE(exists("link"));
  EXPECT_TRUE(fs::exists(outside / "precious.txt"));

  fs::create_directory_symlink(outside, repo / "through");
  // The text of this path is acceptable, so it passes the path check, and it is git that fails
  // because the path leads through a link. The second call runs only to print the message when the
  // check fails.
  EXPECT_TRUE(discard("through/precious.txt").starts_with("Git failed")) << discard("through/precious.txt");
  EXPECT_TRUE(fs::exists(outside / "precious.txt"));
}

}  // namespace
}  // namespace pelmor::git
