/*
 * Holds the in-process comparison of HEAD with the index to what `git diff --cached` reports. A
 * parameterised case commits the tree of make_tree(), changes the index through real git commands,
 * and then expects the map from compared() to equal the one through_git() parses. Three further
 * tests state their expected values directly: a repository without a commit, the hint that renames
 * are possible, and a moved submodule commit. The index is read from disk at each comparison, so
 * the git commands must have finished before compared() is called.
 */
#include "git/inprocess/staged_changes.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "library_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using Words = std::map<std::string, std::string>;

class StagedChanges : public test::LibraryTest {
 public:
  // What the cached trees and the trees of HEAD give, renames not detected.
  inprocess::StagedChanges compared() {
    // A function that returns a value cannot use the ASSERT macros, so each step pairs an EXPECT
    // with an early return. A failed step is reported and the caller goes on with an empty result.
    auto repository = inprocess::discover_repository(repo.string());
    EXPECT_TRUE(repository);
    if (!repository) return {};
    const auto index = inprocess::read_index_file(repo / ".git" / "index");
    EXPECT_TRUE(index) << (index ? "" : index.error());
    if (!index) return {};
    git_object* tree = nullptr;
    // Before the first commit HEAD names nothing, so the lookup fails, `tree` stays null and the
    // comparison gets a null tree. On success the ^{tree} suffix peels the commit to its tree,
    // which is what makes the cast to git_tree valid.
    const bool born = git_revparse_single(&tree, repository->get(), "HEAD^{tree}") == 0;
    // The library leaves the object to its caller to free, so the owner is declared before the
    // comparison and outlives it.
    const inprocess::ObjectPtr owned(tree);
    auto changes =
        inprocess::compare_head_with_index(**repository, born ? reinterpret_cast<git_tree*>(tree) : nullptr, *index);
    EXPECT_TRUE(changes) << (changes ? "" : changes.error().message);
    return changes ? std::move(*changes) : inprocess::StagedChanges{};
  }

  // What git gives, unmerged and intent-to-add paths left out as the status lists them apart.
  Words through_git() {
    Words words;
    // With -z the paths come unquoted and end in NUL. --no-renames keeps a record at two fields,
    // status and path; a rename would bring a second path and throw the loop below out of step.
    const std::string listing = git({"diff", "--cached", "--no-renames", "--name-status", "-z"});
    for (std::size_t start = 0; start < listing.size();) {
      // For "M\0src/main.c\0" at start 0, `tab` is 1 and `end` is 12, so the path is the 10 bytes
      // from 2 and the next record starts at 13.
      const std::size_t tab = listing.find('\0', start);
      const std::size_t end = listing.find('\0', tab + 1);
      const char code = listing[start];
      const std::string path = listing.substr(tab + 1, end - tab - 1);
      start = end + 1;
      if (code == 'U') continue;
      words[path] = code == 'A' ? "added" : code == 'D' ? "deleted" : code == 'T' ? "typechange" : "modified";
    }
    return words;
  }

  // Files in nested folders and one beside them at the top, committed.
  void make_tree() {
    write("top.txt", "top\n");
    write("src/main.c", "int main;\n");
    write("src/lib/util.c", "util\n");
    write("src/lib/deep/more.c", "more\n");
    write("docs/guide.md", "guide\n");
    write("tool.sh", "#!/bin/sh\n");
    commit_all("first");
  }
};

// A named change to the committed tree. The name is printed by PrintTo, which gtest finds through
// the argument's type.
struct Change {
  std::string name;
  std::function<void(StagedChanges&)> make;
  friend void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }
};

// Adds the parameter in a class of its own, so that the TEST_F tests below can use StagedChanges
// without one.
class StagedChangesLikeGit : public StagedChanges, public ::testing::WithParamInterface<Change> {};

TEST_P(StagedChangesLikeGit, FindTheChangesGitFinds) {
  make_tree();
  GetParam().make(*this);
  EXPECT_EQ(compared().staged, through_git());
}

INSTANTIATE_TEST_SUITE_P(Changes, StagedChangesLikeGit,
                         ::testing::Values(Change{"Nothing", [](StagedChanges&) {}},
                                           Change{"NothingButTheCachedTreesDropped",
                                                  [](StagedChanges& test) {
                                                    // The content ends as HEAD has it, but each `git
                                                    // add` of a new content invalidates the cached trees
                                                    // of src/lib, src and the root. The comparison must
                                                    // then go by the entries and still find no change.
                                                    test.write("src/lib/util.c", "changed\n");
                                                    test.git({"add", "src/lib/util.c"});
                                                    test.write("src/lib/util.c", "util\n");
                                                    test.git({"add", "src/lib/util.c"});
                                                  }},
                                           // The index's cached trees stay valid, but name the
                                           // later commit's folders, which HEAD no longer holds.
                                           Change{"HeadMovedBackUnderValidCachedTrees",
                                                  [](StagedChanges& test) {
                                                    test.write("src/lib/util.c", "second\n");
                                                    test.write("docs/guide.md", "second\n");
                                                    test.commit_all("second");
                                                    // --soft moves HEAD alone. The index keeps the
                                                    // second commit's content, so src/lib/util.c and
                                                    // docs/guide.md are expected as modified.
                                                    test.git({"reset", "--quiet", "--soft", "HEAD~1"});
                                                  }},
                                           Change{"DeepEdit",
                                                  [](StagedChanges& test) {
                                                    test.write("src/lib/deep/more.c", "edited\n");
                                                    test.git({"add", "--all"});
                                                  }},
                                           Change{"AdditionsAndDeletions",
                                                  [](StagedChanges& test) {
                                                    test.write("new/folder/file.txt", "new\n");
                                                    test.write("src/lib/added.c", "added\n");
                                                    // --cached leaves docs/guide.md on disk, so the
                                                    // closing `add --all` brings it back unchanged. What
                                                    // remains is two added files and the deletion of
                                                    // top.txt.
                                                    test.git({"rm", "-r", "--quiet", "--cached", "docs"});
                                                    test.git({"rm", "--quiet", "top.txt"});
                                                    test.git({"add", "--all"});
                                                  }},
                                           Change{"ModeAndType",
                                                  [](StagedChanges& test) {
                                                    // Sets the bit in the index only, the file on disk
                                                    // keeping its mode. That is why the last step adds
                                                    // top.txt by name: `add --all` could read the mode
                                                    // from disk again and undo the bit.
                                                    test.git({"update-index", "--chmod=+x", "src/main.c"});
                                                    fs::remove(test.repo / "top.txt");
                                                    fs::create_symlink("src/main.c", test.repo / "top.txt");
                                                    test.git({"add", "top.txt"});
                                                  }},
                                           Change{"FileBecameFolderAndFolderBecameFile",
                                                  [](StagedChanges& test) {
                                                    // Four changes are expected: top.txt deleted,
                                                    // top.txt/inner.txt added, docs added and
                                                    // docs/guide.md deleted. A name that is a file on
                                                    // one side and a folder on the other must not be
                                                    // paired as one modification.
                                                    fs::remove(test.repo / "top.txt");
                                                    test.write("top.txt/inner.txt", "inner\n");
                                                    fs::remove_all(test.repo / "docs");
                                                    test.write("docs", "now a file\n");
                                                    test.git({"add", "--all"});
                                                  }},
                                           Change{"IntentToAddIsNoStagedChange",
                                                  [](StagedChanges& test) {
                                                    test.write("src/planned.c", "planned\n");
                                                    test.git({"add", "--intent-to-add", "src/planned.c"});
                                                  }},
                                           Change{"UnmergedPathsAreLeftOut", [](StagedChanges& test) {
                                                    test.git({"checkout", "--quiet", "-b", "topic"});
                                                    // Both branches rewrite src/main.c from the same
                                                    // base, which makes the merge conflict.
                                                    // docs/guide.md goes into the commit on main, so it
                                                    // equals HEAD and is no staged change.
                                                    test.write("src/main.c", "topic\n");
                                                    test.commit_all("topic");
                                                    test.git({"checkout", "--quiet", "main"});
                                                    test.write("src/main.c", "main\n");
                                                    test.write("docs/guide.md", "staged too\n");
                                                    test.commit_all("main");
                                                    test.fixture.run_git(test.repo, {"merge", "topic"});
                                                    // Staged after the merge stopped, so that an
                                                    // ordinary change lies beside the unmerged path.
                                                    // Only src/lib/util.c is expected in the maps.
                                                    test.write("src/lib/util.c", "staged beside the conflict\n");
                                                    test.git({"add", "src/lib/util.c"});
                                                  }}));

TEST_F(StagedChanges, WithoutACommitEveryEntryIsAnAddition) {
  write("a.txt", "a\n");
  write("dir/b.txt", "b\n");
  git({"add", "--all"});
  // The parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(compared().staged, (Words{{"a.txt", "added"}, {"dir/b.txt", "added"}}));
}

TEST_F(StagedChanges, AnAdditionBesideADeletionMayBeARename) {
  make_tree();
  git({"mv", "docs/guide.md", "docs/manual.md"});
  const auto changes = compared();
  // docs/manual.md is added and docs/guide.md deleted, the pair a rename needs.
  EXPECT_TRUE(changes.may_hold_renames());
  write("src/extra.c", "extra\n");
  git({"add", "src/extra.c"});
  // Moving the file back cancels that pair. Only the addition of src/extra.c is left, and without
  // a deletion there is nothing it could have been renamed from.
  git({"mv", "docs/manual.md", "docs/guide.md"});
  EXPECT_FALSE(compared().may_hold_renames());
}

TEST_F(StagedChanges, AChangedSubmoduleCommitIsMarked) {
  const fs::path inner = fixture.init_repository("inner");
  fixture.write_file(inner, "inside.txt", "1\n");
  fixture.commit_all(inner, "one");
  write("a.txt", "a\n");
  commit_all("first");
  // git refuses to clone a submodule over the file protocol by default, so the setting is passed
  // for this one command.
  git({"-c", "protocol.file.allow=always", "submodule", "--quiet", "add", inner.string(), "sub"});
  commit_all("with submodule");
  // The new commit is made inside the submodule; `git add sub` then records its id in the outer
  // index. .gitmodules stays as committed, so "sub" is the only change.
  fixture.write_file(repo / "sub", "inside.txt", "2\n");
  fixture.commit_all(repo / "sub", "two");
  git({"add", "sub"});
  const auto changes = compared();
  EXPECT_EQ(changes.staged, (Words{{"sub", "modified"}}));
  EXPECT_TRUE(changes.gitlinks);
}

}  // namespace
}  // namespace pelmor::git
