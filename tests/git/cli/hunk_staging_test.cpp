/*
 * Checks the moving of single diff hunks into and out of the index in real repositories, comparing
 * the index content byte for byte with the expected text. The tests commit files, change them,
 * call stage_hunk or unstage_hunk, and read the index back through git itself. Hunk numbers count
 * from zero in the diff as it stands at that moment, so a successful call can renumber the hunks
 * for the next one. split_diff_patch, which cuts a patch into hunks and their headers, is tested
 * alone on literal text.
 */
#include "git/cli/hunk_staging.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "working_copy_test_support.h"

namespace pelmor::git {
namespace {

using Strings = std::vector<std::string>;

std::string numbered_lines(int count, std::string_view end = "\n") {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + std::string(end);
  return text;
}

class HunkStaging : public test::WorkingCopyTest {
 public:
  HunkStageRequest hunk(std::string path, std::size_t index) {
    return {.repo_path = repo.string(), .file_path = std::move(path), .hunk_index = index};
  }
  // git show with a leading colon prints the blob held in the index, so the result does not depend
  // on the work tree.
  std::string index_version(const std::string& path) {
    return fixture.run_git(repo, {"show", ":" + path}).stdout_bytes;
  }
  std::string outcome(const std::expected<OperationResult, GitError>& result) {
    return result ? result->message : display_text(result.error());
  }

  // A file of 20 lines whose working copy changes line 2 and line 19.
  void two_hunks(const std::string& path, std::string_view end, std::string_view second_change) {
    write(path, numbered_lines(20, end));
    fixture.commit_all(repo, "first");
    std::string changed = numbered_lines(20, end);
    changed.replace(changed.find("line 2" + std::string(end)), 6, "two");
    changed.replace(changed.find("line 19" + std::string(end)), 7, std::string(second_change));
    write(path, changed);
  }
};

TEST_F(HunkStaging, OneHunkMovesIntoTheIndexAndBack) {
  two_hunks("a.txt", "\n", "nineteen");
  const std::string working = read("a.txt");
  EXPECT_EQ(outcome(stage_hunk(hunk("a.txt", 0))), "Staged hunk 0 of a.txt");
  std::string expected = numbered_lines(20);
  expected.replace(expected.find("line 2\n"), 6, "two");
  EXPECT_EQ(index_version("a.txt"), expected);
  EXPECT_EQ(read("a.txt"), working);

  EXPECT_EQ(outcome(stage_hunk(hunk("a.txt", 1))), "Invalid input: Hunk index 1 out of range (file has 1 hunks)");
  EXPECT_EQ(outcome(stage_hunk(hunk("a.txt", 0))), "Staged hunk 0 of a.txt");
  EXPECT_EQ(outcome(stage_hunk(hunk("a.txt", 0))), "Invalid input: No unstaged changes for this file");

  EXPECT_EQ(outcome(unstage_hunk(hunk("a.txt", 2))), "Invalid input: Hunk index 2 out of range (file has 2 hunks)");
  EXPECT_EQ(outcome(unstage_hunk(hunk("a.txt", 1))), "Unstaged hunk 1 of a.txt");
  EXPECT_EQ(index_version("a.txt"), expected);
  EXPECT_EQ(outcome(unstage_hunk(hunk("a.txt", 0))), "Unstaged hunk 0 of a.txt");
  EXPECT_EQ(index_version("a.txt"), numbered_lines(20));
  EXPECT_EQ(outcome(unstage_hunk(hunk("a.txt", 0))), "Invalid input: No staged changes for this file");
}

// The window shows a staged rename's hunks against its old path; unstaging one undoes that change
// of the content and keeps the rename staged.
TEST_F(HunkStaging, AStagedRenamesHunkLeavesTheRenameStaged) {
  write("old name.txt", numbered_lines(20));
  fixture.commit_all(repo, "first");
  git({"mv", "old name.txt", "new name.txt"});
  std::string changed = numbered_lines(20);
  changed.replace(changed.find("line 2\n"), 6, "two");
  changed.replace(changed.find("line 19\n"), 7, "nineteen");
  write("new name.txt", changed);
  git({"add", "new name.txt"});

  EXPECT_EQ(outcome(unstage_hunk(hunk("new name.txt", 2))),
            "Invalid input: Hunk index 2 out of range (file has 2 hunks)");
  EXPECT_EQ(outcome(unstage_hunk(hunk("new name.txt", 0))), "Unstaged hunk 0 of new name.txt");
  std::string expected = numbered_lines(20);
  expected.replace(expected.find("line 19\n"), 7, "nineteen");
  EXPECT_EQ(index_version("new name.txt"), expected);
  // R shows that the rename is still staged, and 094 is the similarity: the 19 unchanged lines
  // make 143 bytes, the larger version has 152, and 143 / 152 gives 94 percent.
  EXPECT_EQ(fixture.run_git(repo, {"diff", "--cached", "-M", "--name-status"}).stdout_bytes,
            "R094\told name.txt\tnew name.txt\n");
  EXPECT_EQ(read("new name.txt"), changed);
}

TEST_F(HunkStaging, IndexTwoOfTwoHunksIsOutOfRange) {
  two_hunks("a.txt", "\n", "nineteen");
  // Indexes start at zero, so one equal to the count is the first past the end.
  EXPECT_EQ(outcome(stage_hunk(hunk("a.txt", 2))), "Invalid input: Hunk index 2 out of range (file has 2 hunks)");
  EXPECT_EQ(index_version("a.txt"), numbered_lines(20));
}

TEST_F(HunkStaging, CarriageReturnsAndLatin1BytesReachTheIndexExactly) {
  // The bytes \xE9 and \xFF are not valid UTF-8 here, so decoding the patch as text or converting
  // its line endings on the way would change what reaches the index.
  two_hunks("dos.txt", "\r\n", "caf\xE9 \xFF");
  EXPECT_EQ(outcome(stage_hunk(hunk("dos.txt", 1))), "Staged hunk 1 of dos.txt");
  std::string expected = numbered_lines(20, "\r\n");
  expected.replace(expected.find("line 19\r\n"), 7, "caf\xE9 \xFF");
  EXPECT_EQ(index_version("dos.txt"), expected);
  EXPECT_EQ(outcome(stage_hunk(hunk("dos.txt", 0))), "Staged hunk 0 of dos.txt");
  EXPECT_EQ(index_version("dos.txt"), read("dos.txt"));
}

TEST_F(HunkStaging, AFileWithoutItsLastLineFeed) {
  write("end.txt", "a\nb");
  fixture.commit_all(repo, "first");
  write("end.txt", "a\nc");
  // git marks a missing last line feed with a line of its own inside the hunk; if that line were
  // lost, the index would end in a line feed the file does not have.
  EXPECT_EQ(outcome(stage_hunk(hunk("end.txt", 0))), "Staged hunk 0 of end.txt");
  EXPECT_EQ(index_version("end.txt"), "a\nc");
}

// A name that reads as a pattern or pathspec magic names that one file: staging its hunk leaves the
// files the pattern would match as they were.
TEST_F(HunkStaging, ANameGitCouldReadAsAPatternStagesThatFileAlone) {
  // a.txt is there to be hit by mistake: the first three names match it as patterns, and the two
  // that start with a colon refer to it through pathspec magic.
  const Strings names = {"*", "?.txt", "[ab].txt", ":(top)a.txt", ":!a.txt", "a.txt"};
  for (const auto& name : names) write(name, "one\n");
  fixture.commit_all(repo, "names");
  for (const auto& name : names) write(name, "one\ntwo\n");
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(outcome(stage_hunk(hunk(name, 0))), "Staged hunk 0 of " + name);
    // With -z each name is unquoted and ends in a NUL, so equality shows that exactly this one
    // file is staged. The unstaging below empties the staged diff again for the next name.
    EXPECT_EQ(fixture.run_git(repo, {"diff", "--cached", "--name-only", "-z"}).stdout_bytes, name + '\0');
    EXPECT_EQ(outcome(unstage_hunk(hunk(name, 0))), "Unstaged hunk 0 of " + name);
    EXPECT_EQ(fixture.run_git(repo, {"diff", "--cached", "--name-only"}).stdout_bytes, "");
  }
}

// A file where a folder of its name was, in the work tree or in the index: its hunks are the file's
// own, as the window lists them, never the folder's deleted files.
TEST_F(HunkStaging, AFileInPlaceOfAFolderOfItsNameKeepsToItsOwnHunks) {
  write("thing/in.txt", "inside\n");
  write("staged/in.txt", "inside\n");
  fixture.commit_all(repo, "folders");
  std::filesystem::remove_all(repo / "thing");
  write("thing", "now a file\n");
  git({"rm", "--quiet", "-r", "staged"});
  write("staged", "now a file\n");
  git({"add", "staged"});
  const std::string index_before = fixture.run_git(repo, {"ls-files", "--stage"}).stdout_bytes;

  // Untracked: git has no change of the file itself to stage.
  EXPECT_EQ(outcome(stage_hunk(hunk("thing", 0))), "Invalid input: No unstaged changes for this file");
  // The staged changes under this name also include the deletion of staged/in.txt; counting that
  // would give two hunks and make index 1 valid.
  EXPECT_EQ(outcome(unstage_hunk(hunk("staged", 1))), "Invalid input: Hunk index 1 out of range (file has 1 hunks)");
  EXPECT_EQ(fixture.run_git(repo, {"ls-files", "--stage"}).stdout_bytes, index_before);

  EXPECT_EQ(outcome(unstage_hunk(hunk("staged", 0))), "Unstaged hunk 0 of staged");
  EXPECT_EQ(fixture.run_git(repo, {"diff", "--cached", "--name-status"}).stdout_bytes, "D\tstaged/in.txt\n");
}

TEST(SplitDiffPatch, CutsOnlyAtLineFeeds) {
  // Carriage returns stay inside their lines and the last hunk gains no line feed, so the header
  // and the hunks joined together give the input again byte for byte.
  const auto parts =
      split_diff_patch("diff --git a/x b/x\r\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\r\n+\xFF\n@@ -9 +9 @@\n x");
  EXPECT_EQ(parts.header, "diff --git a/x b/x\r\n--- a/x\n+++ b/x\n");
  EXPECT_EQ(parts.hunks, (Strings{"@@ -1 +1 @@\n-a\r\n+\xFF\n", "@@ -9 +9 @@\n x"}));
  EXPECT_EQ(parts.hunk_headers, (Strings{parts.header, parts.header}));

  // A type change's two patches: each hunk under its own patch's header.
  const auto two = split_diff_patch(
      "diff --git a/x b/x\ndeleted file mode 100644\n--- a/x\n+++ /dev/null\n@@ -1 +0,0 @@\n-a\n"
      "diff --git a/x b/x\nnew file mode 120000\n--- /dev/null\n+++ b/x\n@@ -0,0 +1 @@\n+t\n");
  EXPECT_EQ(two.hunks, (Strings{"@@ -1 +0,0 @@\n-a\n", "@@ -0,0 +1 @@\n+t\n"}));
  EXPECT_EQ(two.hunk_headers, (Strings{"diff --git a/x b/x\ndeleted file mode 100644\n--- a/x\n+++ /dev/null\n",
                                       "diff --git a/x b/x\nnew file mode 120000\n--- /dev/null\n+++ b/x\n"}));
}

// The window shows a type change as two hunks; staging the first stages the old file's deletion
// only, never a link without its target.
TEST_F(HunkStaging, EachHalfOfATypeChangeIsAPatchOfItsOwn) {
  write("target.txt", "x\n");
  write("kind.txt", "one\ntwo\n");
  fixture.commit_all(repo, "first");
  std::filesystem::remove(repo / "kind.txt");
  std::filesystem::create_symlink("target.txt", repo / "kind.txt");
  // git writes a change from file to symlink as a deletion followed by a creation, so hunk 0 is
  // the deletion and the index ends up with no entry for the path.
  EXPECT_EQ(outcome(stage_hunk(hunk("kind.txt", 0))), "Staged hunk 0 of kind.txt");
  EXPECT_EQ(fixture.run_git(repo, {"ls-files", "--stage", "--", "kind.txt"}).stdout_bytes, "");
  EXPECT_EQ(fixture.run_git(repo, {"diff", "--cached", "--name-status"}).stdout_bytes, "D\tkind.txt\n");
}

TEST_F(HunkStaging, ThePathIsTakenAsGiven) {
  make_twin_files();
  EXPECT_EQ(outcome(stage_hunk(hunk(" lead.txt", 0))), "Staged hunk 0 of  lead.txt");
  EXPECT_EQ(index_version(" lead.txt"), "spaced\nedited\nagain\n");
  EXPECT_EQ(index_version("lead.txt"), "lead\n");
  EXPECT_EQ(outcome(unstage_hunk(hunk(" lead.txt", 0))), "Unstaged hunk 0 of  lead.txt");
  EXPECT_EQ(index_version(" lead.txt"), "spaced\n");
  // A leading space is part of a name, but a path that is nothing but a space counts as missing.
  EXPECT_EQ(outcome(stage_hunk(hunk(" ", 0))), "Invalid input: File path is required");
}

}  // namespace
}  // namespace pelmor::git
