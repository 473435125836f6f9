/*
 * Exports work tree changes and commits to a patch file, then judges the file by its text, by
 * git's own diff or by applying it to a clone. The fixture keeps the patch in a folder of its own
 * outside the repository; scope and commits build requests that point there. Tests of refusals and
 * failures also look at that folder afterwards: an older patch must keep its bytes and no
 * temporary file may stay.
 */
#include "git/cli/patch_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "working_copy_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class PatchExport : public test::WorkingCopyTest {
 protected:
  // Being outside the work tree, the patch does not become an untracked file of the repository it
  // describes.
  fs::path patch = fixture.root() / "out" / "changes.patch";

  PatchExport() { fs::create_directories(patch.parent_path()); }

  // `files` is filled only for the selected scope; the other scopes leave it empty.
  ExportPatchRequest scope(ExportPatchScope which, std::vector<ExportPatchFileSelection> files = {}) {
    return {.repo_path = repo.string(), .patch_path = patch.string(), .scope = which, .files = std::move(files)};
  }
  ExportCommitPatchRequest commits(Strings hashes) {
    return {.repo_path = repo.string(), .patch_path = patch.string(), .commit_hashes = std::move(hashes)};
  }

  static std::string file_text(const fs::path& path) {
    // Binary mode keeps "\r\n" and NUL bytes as they are. A file that cannot be opened reads as an
    // empty string.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  std::string written() { return file_text(patch); }

  // Every file below `folder` but .git, with its bytes.
  static std::map<std::string, std::string> tree(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator(); ++entry) {
      // The name is tested before the type, so .git is left out whether it is a folder or a file,
      // and a folder is not entered either.
      if (entry->path().filename() == ".git") {
        entry.disable_recursion_pending();
        continue;
      }
      if (entry->is_regular_file()) files[fs::relative(entry->path(), folder).string()] = file_text(entry->path());
    }
    return files;
  }

  static std::size_t count(std::string_view text, std::string_view part) {
    std::size_t found = 0;
    // The search goes on one character after each match, so overlapping matches count too: "\n\n"
    // is found twice in "\n\n\n".
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++found;
    return found;
  }

  void expect_written(const std::expected<OperationResult, GitError>& result) {
    // A failed ASSERT leaves only this helper, not the calling test, which goes on to read the
    // patch file.
    ASSERT_TRUE(result) << display_text(result.error());
    EXPECT_EQ(result->message, "PELMOR_PATCH_EXPORT_WRITTEN");
    EXPECT_EQ(result->output, std::nullopt);
  }
  void expect_refused(const std::expected<OperationResult, GitError>& result, const std::string& text) {
    ASSERT_FALSE(result);
    EXPECT_EQ(display_text(result.error()), text);
  }
  // Nothing but the patch file (when there is one) in its folder: no temporary file stayed.
  void expect_alone_in_folder() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(patch.parent_path()))
      names.insert(entry.path().filename().string());
    // Works for both outcomes: the patch alone if it exists, an empty folder if it does not.
    EXPECT_EQ(names, fs::exists(patch) ? std::set<std::string>{patch.filename().string()} : std::set<std::string>{});
  }
};

TEST_F(PatchExport, AllChangesComeBackByteForByteThroughGitApply) {
  // The length is given because the text starts with a NUL, at which a plain literal would end: 4
  // bytes, a space, "binary" and the line feed make 12.
  const std::string binary("\x00\x01\x02\xff binary\n", 12);
  write("bin.dat", binary);
  write("old name.txt", "moved\nalong\n");
  write("caf\xc3\xa9.txt", "accent\n");
  write("a[1].txt", "pattern\n");
  write("a1.txt", "matched by the pattern\n");
  // Last in its section, so that its final "\r" ends the section's text.
  write("z-crlf.txt", "one\r\ntwo\r\n");
  write("latin1.txt", "caf\xe9\n");
  fixture.commit_all(repo, "first");
  // The clone is taken before any change, so it holds exactly the tree that the patch is to be
  // applied to.
  fixture.git(fixture.root(), {"clone", "--quiet", repo.string(), "clone"});

  write("bin.dat", binary + std::string("\x00more", 5));
  // This change and the rename below are staged and the later edits are not, so one export has to
  // join both sides and the untracked files.
  git({"add", "bin.dat"});
  git({"mv", "old name.txt", "new name.txt"});
  write("caf\xc3\xa9.txt", "accent\nchanged\n");
  write("a[1].txt", "pattern\nchanged\n");
  write("z-crlf.txt", "one\r\nthree\r\n");
  write("latin1.txt", "caf\xe9\nna\xefve\n");
  write("new.bin", std::string("\x00\x10 new binary", 13));
  // Both the path and the content look like parts of a patch header. The content has to arrive
  // unchanged, even where its lines look like the "---" and "+++" lines of a diff.
  write("data/dev/null.txt", "--- a/dev/null\n+++ a/NUL\na/dev/null\n");
  write("\xc3\xbcnew.txt", "untracked with a non-ASCII name\n");

  expect_written(export_patch_file(scope(ExportPatchScope::all)));
  const std::string text = written();
  EXPECT_TRUE(text.ends_with("\n") && !text.ends_with("\n\n"));
  // The staged section, the unstaged one of the tracked files and one for each untracked file,
  // each after an empty line; the diffs within a section follow each other directly.
  for (const std::string_view section_start : {"\n\ndiff --git a/a[1].txt", "\n\ndiff --git a/data/dev/null.txt",
                                               "\n\ndiff --git a/new.bin", "\n\ndiff --git \"a/\\303\\274new.txt\""}) {
    EXPECT_EQ(count(text, section_start), 1u) << section_start;
  }
  // z-crlf.txt comes after other files in the unstaged section, so no empty line may precede its
  // header.
  EXPECT_EQ(count(text, "\n\ndiff --git a/z-crlf.txt"), 0u);

  const fs::path clone = fixture.root() / "clone";
  fixture.git(clone, {"apply", "--binary", patch.string()});
  // The comparison covers paths and bytes, so the staged rename must also have removed the old
  // name from the clone.
  EXPECT_EQ(tree(clone), tree(repo));
}

TEST_F(PatchExport, EachScopeTakesItsOwnChanges) {
  write("staged.txt", "base\n");
  write("unstaged.txt", "base\n");
  fixture.commit_all(repo, "first");
  write("staged.txt", "staged\n");
  git({"add", "staged.txt"});
  write("unstaged.txt", "unstaged\n");
  write("untracked.txt", "untracked\n");
  const struct {
    ExportPatchScope scope;
    Strings files;
  } cases[] = {
      {ExportPatchScope::staged, {"staged.txt"}},
      {ExportPatchScope::unstaged, {"unstaged.txt", "untracked.txt"}},
      {ExportPatchScope::all, {"staged.txt", "unstaged.txt", "untracked.txt"}},
  };
  for (const auto& c : cases) {
    expect_written(export_patch_file(scope(c.scope)));
    Strings files;
    const std::string text = written();
    for (auto at = text.find("+++ b/"); at != std::string::npos; at = text.find("+++ b/", at + 1)) {
      // Six characters are skipped for "+++ b/" and the name runs to the line end. With the match
      // at 0 and the line feed at 16, 16 - 0 - 6 gives the ten characters of "staged.txt".
      files.push_back(text.substr(at + 6, text.find('\n', at) - at - 6));
    }
    EXPECT_EQ(files, c.files);
  }
}

TEST_F(PatchExport, ASelectionTakesItsFilesLiterallyTheStagedSideFirst) {
  write("both.txt", "base\n");
  write("a[1].txt", "base\n");
  write("a1.txt", "base\n");
  write("a/b.txt", "base\n");
  fixture.commit_all(repo, "first");
  write("both.txt", "staged\n");
  git({"add", "both.txt"});
  write("both.txt", "work tree\n");
  write("a[1].txt", "changed\n");
  write("a1.txt", "changed\n");
  write("a/b.txt", "changed\n");

  // The staged entry is listed last yet has to be written first. " a\\b.txt " and "./a/b.txt" both
  // come down to a/b.txt, which must be exported once and not twice.
  expect_written(export_patch_file(scope(ExportPatchScope::selected, {{.path = "both.txt", .staged = false},
                                                                      {.path = "a[1].txt", .staged = false},
                                                                      {.path = " a\\b.txt ", .staged = false},
                                                                      {.path = "./a/b.txt", .staged = false},
                                                                      {.path = "both.txt", .staged = true}})));
  const std::string text = written();
  const auto staged = text.find("+staged");
  const auto work_tree = text.find("+work tree");
  ASSERT_NE(staged, std::string::npos) << text;
  ASSERT_NE(work_tree, std::string::npos) << text;
  EXPECT_LT(staged, work_tree);
  EXPECT_EQ(count(text, "diff --git a/a[1].txt"), 1u);
  // a1.txt is changed too but was not chosen. It would appear if a[1].txt were used as a pattern.
  EXPECT_EQ(count(text, "a1.txt"), 0u) << text;
  EXPECT_EQ(count(text, "diff --git a/a/b.txt b/a/b.txt"), 1u) << text;
}

TEST_F(PatchExport, BadSelectionsAreRefusedBeforeGitRunsAndWriteNothing) {
  write("a.txt", "base\n");
  fixture.commit_all(repo, "first");
  write("a.txt", "changed\n");
  const fs::path log = fixture.root() / "git.log";
  // The script writes its arguments to the log before it hands over to the real git, so a log that
  // does not exist shows that git was never started.
  test::ScopedConfiguredGit logging(
      test::write_script(fixture.root() / "stub", "git", "echo \"$*\" >> '" + log.string() + "'\nexec git \"$@\""));
  // A backslash counts as a separator, so "..\\x" leaves the repository just as "../x" would, and
  // "\\etc\\passwd" is absolute. The messages still show the path as it was given. The last path
  // needs its length of 3 to keep the NUL.
  const struct {
    std::string path;
    bool staged;
    std::string text;
  } cases[] = {
      {"..\\x", false, "Invalid input: Invalid file path: ..\\x"},
      {"a/../../x", true, "Invalid input: Invalid file path: a/../../x"},
      {"/etc/passwd", false, "Invalid input: Invalid file path: /etc/passwd"},
      {"\\etc\\passwd", true, "Invalid input: Invalid file path: \\etc\\passwd"},
      {"  ", false, "Invalid input: File path cannot be empty"},
      {std::string("a\0b", 3), true, "Invalid input: File path contains an invalid character"},
  };
  for (const auto& c : cases) {
    // The good entry on the other side must not run before the bad one is seen.
    expect_refused(export_patch_file(scope(ExportPatchScope::selected, {{.path = "a.txt", .staged = !c.staged},
                                                                        {.path = c.path, .staged = c.staged}})),
                   c.text);
  }
  EXPECT_FALSE(fs::exists(log));
  expect_refused(export_patch_file({.repo_path = repo.string(), .patch_path = " ", .scope = ExportPatchScope::all}),
                 "Invalid input: Patch path cannot be empty");
  expect_alone_in_folder();
}

// A chosen untracked file that is gone by the time of the export is named, not left out.
TEST_F(PatchExport, AChosenUntrackedFileThatIsGoneIsNamedAndNothingIsWritten) {
  write("a.txt", "a\n");
  fixture.commit_all(repo, "root");
  write("a.txt", "changed\n");
  // The temporary stream closes at the end of the statement, so the old content is on disk before
  // the export starts.
  std::ofstream(patch) << "previous";
  // a.txt alone would make a valid patch. The missing file must stop the whole export, not just
  // drop out of it.
  expect_refused(export_patch_file(scope(ExportPatchScope::selected,
                                         {{.path = "a.txt", .staged = false}, {.path = "gone.txt", .staged = false}})),
                 "Invalid input: Working tree file does not exist: " + (repo / "gone.txt").string());
  EXPECT_EQ(written(), "previous");
}

TEST_F(PatchExport, NothingToExportWritesNoFileAndAFailureKeepsTheOldOne) {
  write("a.txt", "base\n");
  fixture.commit_all(repo, "first");
  // A clean index is an error and not an empty patch file.
  expect_refused(export_patch_file(scope(ExportPatchScope::staged)),
                 "Invalid input: PELMOR_ERROR_PATCH_EXPORT_NO_CHANGES");
  EXPECT_FALSE(fs::exists(patch));
  expect_alone_in_folder();

  // A git run that fails once the first section is written.
  std::ofstream(patch) << "previous";
  write("a.txt", "changed\n");
  write("new.txt", "new\n");
  // The script fails only runs with --no-index, which the untracked new.txt needs, so the diff of
  // a.txt succeeds first. It exits with 2 because git diff --no-index uses 1 to say that the files
  // differ, which is no failure.
  test::ScopedConfiguredGit failing(test::write_script(
      fixture.root() / "stub", "git", "case \"$*\" in *--no-index*) echo refused >&2; exit 2;; esac\nexec git \"$@\""));
  auto failed = export_patch_file(scope(ExportPatchScope::unstaged));
  ASSERT_FALSE(failed);
  // The error has to be the failed command itself, not a report that there were no changes.
  EXPECT_TRUE(std::holds_alternative<GitError::CommandFailed>(failed.error().value)) << display_text(failed.error());
  EXPECT_EQ(written(), "previous");
  expect_alone_in_folder();
}

TEST_F(PatchExport, ARelativePatchPathIsTakenInTheRepository) {
  write("a.txt", "base\n");
  fixture.commit_all(repo, "first");
  write("a.txt", "changed\n");
  // The spaces around the path are trimmed, and the rest is resolved against the repository, not
  // the directory the process runs in.
  expect_written(export_patch_file(
      {.repo_path = repo.string(), .patch_path = " exported.patch ", .scope = ExportPatchScope::unstaged}));
  EXPECT_NE(read("exported.patch").find("+changed"), std::string::npos);
}

// Whatever the user's or the repository's configuration makes of git's diffs (an external viewer,
// a textconv, colours, no prefixes, a signature report in the log), the file holds a patch that
// git apply takes on the same tree, and neither the viewer nor the textconv runs.
TEST_F(PatchExport, TheFileIsAlwaysAPatchGitApplies) {
  const fs::path viewer_ran = fixture.root() / "ran-viewer";
  const fs::path textconv_ran = fixture.root() / "ran-textconv";
  // The viewer leaves a marker file when it runs. This shows a start even if its output never
  // reaches the patch.
  const fs::path viewer =
      test::write_script(fixture.root() / "tools", "viewer", "touch '" + viewer_ran.string() + "'; echo SIDE BY SIDE");
  write(".gitattributes", "*.txt diff=shown\n");
  write("a.txt", "one\n");
  const std::string first = fixture.commit_all(repo, "first");
  write("a.txt", "one\ntwo\n");
  const std::string second = fixture.commit_all(repo, "second");
  write("a.txt", "one\ntwo\nthree\n");
  // The attribute above gives *.txt the driver "shown", so this command would convert the text of
  // a.txt in diffs that allow textconv.
  git({"config", "diff.shown.textconv", "touch '" + textconv_ran.string() + "'; sed s/^/CONVERTED:/"});
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{{"diff.external", viewer.string()},
                                                                                   {"color.ui", "always"},
                                                                                   {"diff.noprefix", "true"},
                                                                                   {"log.showSignature", "true"}}) {
    // These settings go into the global configuration and the textconv into the repository's, so
    // both levels are in force during the exports.
    git({"config", "--global", key, value});
  }
  const std::string plain = fixture.git(repo, {"diff"});
  // Without this check the test could pass merely because the configuration had no effect.
  EXPECT_NE(plain.find("SIDE BY SIDE"), std::string::npos) << "plain git shows the viewer's output: " << plain;
  // The plain diff has just started the viewer. Its marker has to go, or the last checks would
  // blame the exports for it.
  fs::remove(viewer_ran);

  // Checks the patch text for traces of the configuration, then tries it in a new clone at the
  // commit it was made against. `git apply --check` changes nothing there.
  const auto applies = [&](const std::string& tree_at) {
    const std::string text = written();
    EXPECT_EQ(text.find("SIDE BY SIDE"), std::string::npos) << text;
    EXPECT_EQ(text.find("CONVERTED"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "no colours: " << text;
    // The commit's first seven characters keep the clones of the two calls apart.
    const fs::path check = fixture.root() / ("check-" + tree_at.substr(0, 7));
    fixture.git(fixture.root(), {"clone", "--quiet", "--no-checkout", repo.string(), check.string()});
    fixture.git(check, {"checkout", "--quiet", tree_at});
    auto checked = fixture.run_git(check, {"apply", "--check", patch.string()});
    EXPECT_TRUE(checked.succeeded()) << checked.stderr_text() << text;
  };
  expect_written(export_patch_file(scope(ExportPatchScope::all)));
  // The work tree changes were made on top of the second commit, so they apply there. The patch of
  // the second commit itself needs the tree of the first, as in the call further down.
  applies(second);
  expect_written(export_commit_patch_file(commits({second})));
  applies(first);
  EXPECT_FALSE(fs::exists(viewer_ran));
  EXPECT_FALSE(fs::exists(textconv_ran));
}

TEST_F(PatchExport, CommitsAreWrittenLastFirstEachAgainstItsFirstParent) {
  write("a.txt", "root\n");
  const std::string root = fixture.commit_all(repo, "root");
  write("a.txt", "A\n");
  const std::string a = fixture.commit_all(repo, "A");
  write("b.txt", "B\n");
  const std::string b = fixture.commit_all(repo, "B");
  // An annotated tag is an object of its own, so the name v1 has to be resolved through it to
  // commit B.
  git({"tag", "-a", "-m", "tagged", "v1", b});

  // The list names A before v1, while the file must start with B: sections follow the list from
  // its end. The spaces around v1 are trimmed.
  expect_written(export_commit_patch_file(commits({a, " v1 "})));
  const std::string text = written();
  const auto b_at = text.find("+B");
  const auto a_at = text.find("+A");
  ASSERT_NE(b_at, std::string::npos) << text;
  ASSERT_NE(a_at, std::string::npos) << text;
  EXPECT_LT(b_at, a_at);
  // Two sections have one empty line between them, so exactly one diff header follows an empty
  // line.
  EXPECT_EQ(count(text, "\n\ndiff --git "), 1u);
  // A is compared with the root commit, where "root" is a removed line. "+root" would mean that A
  // was diffed against an empty tree.
  EXPECT_EQ(text.find("+root"), std::string::npos);

  expect_written(export_commit_patch_file(commits({root})));
  // The root commit has no parent, so its file has to appear as newly created.
  EXPECT_NE(written().find("new file mode 100644"), std::string::npos) << written();
  EXPECT_NE(written().find("+root"), std::string::npos);
}

// Each commit's section holds exactly what `git diff <first parent> <commit>` writes for it, over a
// history with a rename, a binary file, a mode change, a merge, an empty commit and the root, one
// commit named twice.
TEST_F(PatchExport, EachCommitsSectionIsGitsOwnDiffAgainstItsFirstParent) {
  write("a.txt", "one\ntwo\nthree\nfour\nfive\n");
  write("tool.sh", "echo\n");
  const std::string root = fixture.commit_all(repo, "root");
  // The content stays the same, so git reports this as a pure rename.
  git({"mv", "a.txt", "renamed.txt"});
  write("blob.bin", std::string("\0\1\2binary\xff", 10));
  const std::string moved = fixture.commit_all(repo, "rename and binary");
  git({"update-index", "--chmod=+x", "tool.sh"});
  const std::string mode = fixture.commit_all(repo, "mode");
  git({"commit", "--quiet", "--allow-empty", "-m", "empty"});
  const std::string empty = short_id("HEAD");
  // The side branch starts at the root, so the merge's first parent is the tip of main and its
  // diff shows only what side brought in.
  git({"checkout", "--quiet", "-b", "side", root});
  write("side.txt", "side\n");
  const std::string side = fixture.commit_all(repo, "side");
  git({"checkout", "--quiet", "main"});
  git({"merge", "--quiet", "--no-edit", "side"});
  const std::string merge = short_id("HEAD");

  // `moved` is listed twice and must give two sections, while `empty` has no diff and must leave
  // no gap behind.
  const Strings list = {root, moved, mode, empty, merge, side, moved};
  expect_written(export_commit_patch_file(commits(list)));
  // Last first; each diff without its trailing line feeds, one empty line between them.
  std::string expected;
  for (auto commit = list.rbegin(); commit != list.rend(); ++commit) {
    const bool is_root = *commit == root;
    // Hashing empty input as a tree gives the id of the empty tree, which stands in for the root's
    // missing parent. Cutting at 40 characters drops the line feed after the SHA-1 id.
    std::string diff = is_root ? git({"diff", "--full-index", "--binary",
                                      git({"hash-object", "-t", "tree", "/dev/null"}).substr(0, 40), *commit, "--"})
                               : git({"diff", "--full-index", "--binary", *commit + "^1", *commit, "--"});
    while (diff.ends_with('\n')) diff.pop_back();
    if (diff.empty()) continue;
    // Each section already ends in one line feed, so one more before the next section makes the
    // empty line. None is written before the first.
    if (!expected.empty()) expected += "\n";
    expected += diff + "\n";
  }
  EXPECT_EQ(written(), expected);
  // The rename and the binary file both belong to `moved`, which is listed twice, so each shows up
  // twice.
  EXPECT_EQ(count(written(), "rename from a.txt"), 2u);
  EXPECT_EQ(count(written(), "GIT binary patch"), 2u);
}

// A repository of SHA-256 object names: its root commit is diffed against its own empty tree.
TEST_F(PatchExport, TheRootCommitOfASha256RepositoryExports) {
  const fs::path sha256 = fixture.root() / "sha256";
  fs::create_directories(sha256);
  fixture.git(sha256, {"init", "--quiet", "--object-format=sha256", "--initial-branch=main"});
  fixture.write_file(sha256, "a.txt", "root\n");
  const std::string root = fixture.commit_all(sha256, "root");
  // 64 hex digits show that the repository really uses SHA-256. The empty tree id of a SHA-1
  // repository names nothing here.
  ASSERT_EQ(root.size(), 64u);
  expect_written(
      export_commit_patch_file({.repo_path = sha256.string(), .patch_path = patch.string(), .commit_hashes = {root}}));
  EXPECT_NE(written().find("new file mode 100644"), std::string::npos) << written();
  EXPECT_NE(written().find("+root"), std::string::npos);
}

TEST_F(PatchExport, CommitListsThatNameNoCommitAreRefusedAndTheOldFileStays) {
  write("a.txt", "root\n");
  const std::string good = fixture.commit_all(repo, "root");
  git({"commit", "--quiet", "--allow-empty", "-m", "empty"});
  const std::string empty_commit = short_id("HEAD");
  std::ofstream(patch) << "previous";
  const fs::path option_target = fixture.root() / "written-by-an-option";
  // With two bad names the one nearest the end of the list is reported, trimmed: "bad2" and not
  // "bad1". An id followed by ":a.txt" names a file's content and not a commit, and one followed
  // by a line feed and HEAD must not pass as two names. The commit without changes is valid but
  // leaves nothing to write.
  const struct {
    Strings hashes;
    std::string text;
  } cases[] = {
      {{}, "Invalid input: PELMOR_ERROR_PATCH_EXPORT_NO_COMMITS_SELECTED"},
      {{good, " "}, "Invalid input: PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_EMPTY"},
      {{good, std::string("ab\0c", 4)}, "Invalid input: PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_INVALID_CHARACTER"},
      {{"bad1", good, " bad2 "}, "Invalid input: PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_INVALID::bad2"},
      {{"bad1", good}, "Invalid input: PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_INVALID::bad1"},
      {{good + ":a.txt"}, "Invalid input: PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_INVALID::" + good + ":a.txt"},
      {{"--output=" + option_target.string()},
       "Invalid input: PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_INVALID::--output=" + option_target.string()},
      {{good + "\nHEAD"}, "Invalid input: PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_INVALID::" + good + "\nHEAD"},
      {{empty_commit}, "Invalid input: PELMOR_ERROR_PATCH_EXPORT_NO_CHANGES"},
  };
  for (const auto& c : cases) {
    expect_refused(export_commit_patch_file(commits(c.hashes)), c.text);
    EXPECT_EQ(written(), "previous");
  }
  // Had "--output=" reached git diff as an option, git would have created this file.
  EXPECT_FALSE(fs::exists(option_target));
  expect_alone_in_folder();
}

}  // namespace
}  // namespace pelmor::git
