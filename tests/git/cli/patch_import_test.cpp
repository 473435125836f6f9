/*
 * Checks and imports patch files over a small committed a.txt, and compares the messages, the
 * resulting files and the git commands that ran. make_patch produces a patch and puts the file
 * back; log_git_runs then swaps in a git that records its arguments, so tests can show which apply
 * runs happened or that git did not start. Plain imports go through a check first, while three-way
 * imports can end in conflicts that count as a result and not as an error. The last test kills git
 * halfway and reads the advice given to the user.
 */
#include "git/cli/patch_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "special_files.h"
#include "working_copy_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class PatchImport : public test::WorkingCopyTest {
 protected:
  PatchImport() {
    write("a.txt", "one\ntwo\nthree\n");
    fixture.commit_all(repo, "first");
  }

  // A patch of `content` over a.txt, written to `name` outside the work tree; a.txt is put back.
  fs::path make_patch(const std::string& content, const std::string& name = "change.patch") {
    write("a.txt", content);
    const fs::path patch = fixture.root() / name;
    // The diff is taken before the checkout below undoes the edit. The stream is closed by then,
    // so the patch is complete when the path is returned.
    std::ofstream(patch, std::ios::binary) << git({"diff", "--full-index", "--binary"});
    git({"checkout", "--", "a.txt"});
    return patch;
  }

  ImportPatchRequest request(const fs::path& patch, bool three_way = false) {
    return {.repo_path = repo.string(), .patch_path = patch.string(), .three_way = three_way};
  }

  // Makes a stand-in that logs each run's arguments the configured git.
  void log_git_runs() {
    // The member keeps the logging git configured until the fixture goes away. The log file
    // appears with the first run, so its absence means that none took place.
    logging_ = std::make_unique<test::ScopedConfiguredGit>(
        test::write_script(fixture.root() / "stub", "git", "echo \"$*\" >> '" + log().string() + "'\nexec git \"$@\""));
  }
  fs::path log() const { return fixture.root() / "git.log"; }
  Strings apply_runs() {
    Strings runs;
    std::ifstream file(log());
    for (std::string line; std::getline(file, line);) {
      // Only lines that begin with "apply" are kept, so other git commands of an import do not
      // disturb the comparisons.
      if (line.starts_with("apply")) runs.push_back(line);
    }
    return runs;
  }

 private:
  std::unique_ptr<test::ScopedConfiguredGit> logging_;
};

TEST_F(PatchImport, CheckAndPlainImportAnswerWithTheRepository) {
  // The file name itself starts with two spaces. They lie inside the full path and must survive,
  // while spaces around the whole path are trimmed further down.
  const fs::path patch = make_patch("one\n2\nthree\n", "  spaced.patch");
  log_git_runs();
  auto checked = check_patch_file(request(patch, true));
  ASSERT_TRUE(checked) << display_text(checked.error());
  EXPECT_EQ(checked->message, "Patch file can be applied to " + repo.string());
  EXPECT_EQ(read("a.txt"), "one\ntwo\nthree\n");
  // Although three_way was set, the check runs the plain form, without --3way.
  EXPECT_EQ(apply_runs(), Strings{"apply --check --binary -- " + patch.string()});

  // Clearing the log leaves just the import's own runs: first the check, then the apply that
  // changes files.
  fs::remove(log());
  auto imported =
      import_patch_file({.repo_path = " " + repo.string() + " ", .patch_path = "  " + patch.string() + "\t"});
  ASSERT_TRUE(imported) << display_text(imported.error());
  EXPECT_EQ(imported->message, "Applied patch file to " + repo.string());
  EXPECT_EQ(read("a.txt"), "one\n2\nthree\n");
  EXPECT_EQ(apply_runs(),
            (Strings{"apply --check --binary -- " + patch.string(), "apply --binary -- " + patch.string()}));
}

// Checking a patch is a read: git would clean the files it reads with a filter the repository's
// own configuration names, and none runs.
TEST_F(PatchImport, TheCheckStartsNoFilterTheRepositoryNames) {
  // The patch is made before the filter is set up, as making it runs git on a.txt and could leave
  // the marker file too early.
  const fs::path patch = make_patch("one\n2\nthree\n");
  write(".gitattributes", "*.txt filter=hostile\n");
  const fs::path marker = fixture.root() / "filter-ran";
  // The filter passes the content through unchanged, so the marker file is the only trace that it
  // ran.
  git({"config", "filter.hostile.clean", "touch '" + marker.string() + "'; cat"});
  auto checked = check_patch_file(request(patch));
  ASSERT_TRUE(checked) << display_text(checked.error());
  EXPECT_FALSE(fs::exists(marker));
  ASSERT_TRUE(import_patch_file(request(patch)));
  EXPECT_TRUE(fs::exists(marker)) << "the import the user asked for runs git as git runs";
}

TEST_F(PatchImport, APatchPathSpelledLikeAnOptionIsAFileNameInTheRepository) {
  const fs::path patch = make_patch("one\n2\nthree\n");
  // Passed to git apply as an option, --stat would print a summary and leave a.txt as it was. The
  // changed file below shows that the name was used as a path in the repository.
  fs::copy_file(patch, repo / "--stat");
  auto imported = import_patch_file({.repo_path = repo.string(), .patch_path = "--stat"});
  ASSERT_TRUE(imported) << display_text(imported.error());
  EXPECT_EQ(read("a.txt"), "one\n2\nthree\n");
}

TEST_F(PatchImport, BadPatchPathsAreRefusedBeforeGitRuns) {
  log_git_runs();
  // Each path goes through the check and the import, with and without three_way, so no combination
  // may reach git first. The length of 9 keeps the NUL inside the last path.
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {"", "Invalid input: Patch path cannot be empty"},
      {" \t\n", "Invalid input: Patch path cannot be empty"},
      {std::string("a\0b.patch", 9), "Invalid input: Patch path contains an invalid character"},
  };
  for (const auto& c : cases) {
    for (const bool three_way : {false, true}) {
      const ImportPatchRequest bad{.repo_path = repo.string(), .patch_path = c.path, .three_way = three_way};
      auto checked = check_patch_file(bad);
      auto imported = import_patch_file(bad);
      ASSERT_FALSE(checked);
      ASSERT_FALSE(imported);
      EXPECT_EQ(display_text(checked.error()), c.text);
      EXPECT_EQ(display_text(imported.error()), c.text);
    }
  }
  EXPECT_FALSE(fs::exists(log()));
}

// git would wait on a FIFO until something writes to it, and read a device without end.
TEST_F(PatchImport, APatchPathThatIsNoRegularFileIsRefusedBeforeGitRuns) {
  test::SpecialFiles special;
  special.fifo(fixture.root() / "waiting.patch");
  special.fifo(repo / "relative.patch");
  fs::create_directories(fixture.root() / "folder.patch");
  // The link leads to the FIFO, so the file type has to be judged by the target and not by the
  // link itself.
  fs::create_symlink(fixture.root() / "waiting.patch", fixture.root() / "link.patch");
  log_git_runs();
  // "relative.patch" is the FIFO inside the repository, so the path has to be resolved there
  // before its type is tested.
  for (const std::string& path : {(fixture.root() / "waiting.patch").string(), std::string("relative.patch"),
                                  (fixture.root() / "folder.patch").string(), (fixture.root() / "link.patch").string(),
                                  std::string("/dev/zero")}) {
    for (const bool three_way : {false, true}) {
      SCOPED_TRACE(path + (three_way ? " three-way" : ""));
      const ImportPatchRequest special_path{.repo_path = repo.string(), .patch_path = path, .three_way = three_way};
      auto checked = check_patch_file(special_path);
      auto imported = import_patch_file(special_path);
      ASSERT_FALSE(checked);
      ASSERT_FALSE(imported);
      EXPECT_EQ(display_text(checked.error()), "Invalid input: Patch path is not a regular file");
      EXPECT_EQ(display_text(imported.error()), "Invalid input: Patch path is not a regular file");
    }
  }
  EXPECT_FALSE(fs::exists(log()));

  // A link to a real patch is read through, as the user's own file.
  fs::create_symlink(make_patch("one\n2\nthree\n"), fixture.root() / "real-link.patch");
  auto imported = import_patch_file(request(fixture.root() / "real-link.patch"));
  ASSERT_TRUE(imported) << display_text(imported.error());
  EXPECT_EQ(read("a.txt"), "one\n2\nthree\n");
}

TEST_F(PatchImport, ThreeWayImportIsRefusedOverTrackedChangesButNotOverUntrackedFiles) {
  // make_patch ends by restoring a.txt, so it has to run before the local edit below.
  const fs::path patch = make_patch("one\n2\nthree\n");
  write("loose.txt", "untracked\n");
  log_git_runs();
  write("a.txt", "one\ntwo\nthree\nlocal\n");
  auto blocked = import_patch_file(request(patch, true));
  ASSERT_FALSE(blocked);
  EXPECT_EQ(display_text(blocked.error()), "Invalid input: PELMOR_ERROR_PATCH_IMPORT_THREE_WAY_BLOCKED");
  // Git may run to look for changes, but no apply may start while a tracked file is modified.
  EXPECT_EQ(apply_runs(), Strings{});

  // With a.txt restored only loose.txt is left over, and an untracked file must not block the
  // import.
  git({"checkout", "--", "a.txt"});
  auto applied = import_patch_file(request(patch, true));
  ASSERT_TRUE(applied) << display_text(applied.error());
  EXPECT_EQ(applied->message, "PELMOR_PATCH_IMPORT_APPLIED");
  EXPECT_EQ(read("a.txt"), "one\n2\nthree\n");
}

TEST_F(PatchImport, AThreeWayConflictIsAnOutcomeWithGitsMessages) {
  // The patch turns "two" into "theirs", while the commit below turns the same line into "ours".
  // The base text was committed by the fixture, so git can attempt a merge, which ends in a
  // conflict.
  const fs::path patch = make_patch("one\ntheirs\nthree\n");
  write("a.txt", "one\nours\nthree\n");
  fixture.commit_all(repo, "ours");
  auto result = import_patch_file(request(patch, true));
  ASSERT_TRUE(result) << display_text(result.error());
  EXPECT_EQ(result->message, "PELMOR_PATCH_IMPORT_CONFLICTS");
  ASSERT_TRUE(result->output);
  // Git's own messages have to reach the caller, as they name the files in conflict.
  EXPECT_NE(result->output->find("a.txt"), std::string::npos) << *result->output;
  EXPECT_NE(read("a.txt").find("<<<<<<<"), std::string::npos);
}

TEST_F(PatchImport, AThreeWayImportWithoutItsBaseBlobsGivesTheApplysError) {
  // The base of this patch never was in the repository (hash-object without -w stores nothing),
  // and the file differs from it.
  write("a.txt", "unknown base\n");
  const std::string base = git({"hash-object", "a.txt"});
  const fs::path patch = fixture.root() / "foreign.patch";
  // The index line names the unknown base, with its id cut to 40 characters to drop the line feed.
  // As a.txt holds other text, the patch does not apply directly, and without that blob git cannot
  // merge either.
  std::ofstream(patch) << "diff --git a/a.txt b/a.txt\nindex " << base.substr(0, 40)
                       << "..1111111111111111111111111111111111111111 100644\n--- a/a.txt\n+++ b/a.txt\n"
                          "@@ -1 +1 @@\n-unknown base\n+foreign\n";
  git({"checkout", "--", "a.txt"});
  auto result = import_patch_file(request(patch, true));
  ASSERT_FALSE(result);
  const auto* failed = std::get_if<GitError::CommandFailed>(&result.error().value);
  ASSERT_NE(failed, nullptr) << display_text(result.error());
  // This has to be an error with the command that failed, unlike a conflict, which is returned as
  // a result.
  EXPECT_EQ(failed->command, "git apply --3way --binary -- " + patch.string());
  EXPECT_EQ(read("a.txt"), "one\ntwo\nthree\n");
}

TEST_F(PatchImport, APatchThatDoesNotApplyFailsTheCheckAndThePlainImport) {
  const fs::path patch = make_patch("one\n2\nthree\n");
  write("a.txt", "other\n");
  fixture.commit_all(repo, "other");
  // Both functions must fail with the same command: the plain import stops at its check, so the
  // apply that would change files does not start.
  for (auto* operation : {&check_patch_file, &import_patch_file}) {
    auto result = operation(request(patch));
    ASSERT_FALSE(result);
    const auto* failed = std::get_if<GitError::CommandFailed>(&result.error().value);
    ASSERT_NE(failed, nullptr) << display_text(result.error());
    EXPECT_EQ(failed->command, "git apply --check --binary -- " + patch.string());
  }
  EXPECT_EQ(read("a.txt"), "other\n");
}

// A git apply ended by a signal after it had written part of the patch (a real apply of some of
// its files, then the kill): the failure says what it left and how to bring the files back.
TEST_F(PatchImport, AnInterruptedImportSaysWhatItLeftAndHowToBringTheFilesBack) {
  write("b.txt", "b\n");
  write("d.txt", "d\n");
  write("u.txt", "u\n");
  fixture.commit_all(repo, "more");
  // The patch changes a.txt and b.txt, deletes d.txt and adds n.txt. u.txt stays out of it, so
  // that a case can edit it as the user's own file.
  write("a.txt", "changed a\n");
  write("b.txt", "changed b\n");
  fs::remove(repo / "d.txt");
  write("n.txt", "new\n");
  // A new file is missing from a plain diff until it is added, hence the staged diff below.
  git({"add", "-A"});
  const fs::path patch = fixture.root() / "many.patch";
  std::ofstream(patch, std::ios::binary) << git({"diff", "--cached", "--full-index", "--binary"});
  git({"reset", "--quiet", "--hard"});
  // The stand-in is not on PATH, so "git" there is the real one.
  const test::ScopedConfiguredGit interrupted(
      test::write_script(fixture.root() / "stub", "git",
                         "case \"$*\" in \"apply --binary -- \"*|\"apply --3way --binary -- \"*)\n"
                         "  shift; git apply --include=b.txt --include=d.txt --include=n.txt \"$@\"; kill -KILL $$;;\n"
                         "esac\nexec git \"$@\""));
  // From a clean tree everything may be restored with ".". Once the user has edited u.txt that
  // would discard the edit, so only b.txt and d.txt are named. A three-way apply also updates the
  // index, hence the hard reset there.
  const struct {
    std::string name;
    bool own_change;
    bool three_way;
    std::vector<std::string> expected;
  } cases[] = {
      {"from a clean tree",
       false,
       false,
       {"The patch was applied only in part: 1 file(s) changed, 1 deleted and 1 new since it began.",
        "To bring back the changed and deleted files: git restore -- .",
        "To remove the new files: git clean -f -- 'n.txt'"}},
      {"over a change of the user's",
       true,
       false,
       {"The patch was applied only in part: 1 file(s) changed, 1 deleted and 1 new since it began.",
        "To bring back the changed and deleted files: git restore -- 'b.txt' 'd.txt'",
        "To remove the new files: git clean -f -- 'n.txt'"}},
      {"three-way",
       false,
       true,
       {"The patch was applied only in part: 1 file(s) changed, 1 deleted and 1 new since it began.",
        "To bring the files back as they were: git reset --hard (remove .git/index.lock first if git left it)."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.own_change) write("u.txt", "the user's\n");
    auto imported = import_patch_file(request(patch, c.three_way));
    ASSERT_FALSE(imported);
    const std::string text = display_text(imported.error());
    EXPECT_NE(text.find("Git was ended by signal 9"), std::string::npos) << text;
    for (const std::string& line : c.expected) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // The reset brings back tracked files, and the clean removes an n.txt that a plain apply left
    // untracked. The next case needs the committed state to start from, or its counts would be
    // off.
    git({"reset", "--quiet", "--hard"});
    git({"clean", "-fq"});
    fs::remove(repo / ".git/index.lock");
  }
}

}  // namespace
}  // namespace pelmor::git
