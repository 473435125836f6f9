/*
 * Sets the index reader against git itself: the git command line fills the fixture's repository,
 * the index file it leaves is read in process, and the result is compared with `git ls-files`,
 * `git rev-parse` or the file's own stat data. Tests that expect a readable repository index go
 * through read(), while the missing, split, damaged and crafted cases call read_index_file
 * directly, because they look at the refusal or the emptiness itself. Damaged and crafted bytes go
 * to separate files in the repository folder, so the index git wrote is left alone.
 */
#include "git/inprocess/index_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "index_bytes.h"
#include "library_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

class IndexFile : public test::LibraryTest {
 public:
  fs::path index_path() const { return repo / ".git" / "index"; }

  // EXPECT is used because ASSERT can only leave a function that returns void. After a refusal the
  // caller goes on with an empty IndexFile, so its test is already marked failed but never
  // dereferences the error.
  inprocess::IndexFile read() {
    auto index = inprocess::read_index_file(index_path());
    EXPECT_TRUE(index) << (index ? "" : index.error());
    return index ? std::move(*index) : inprocess::IndexFile{};
  }

  // The entries as `git ls-files --stage` prints them: mode, id, stage and path.
  static std::string staged_listing(const inprocess::IndexFile& index) {
    std::string listing;
    for (const auto& entry : index.entries) {
      std::ostringstream line;
      // std::oct stays in force for the stage too, which does no harm since stages run from 0 to
      // 3. Without showbase the mode prints as git prints it, 100644 and not 0100644.
      line << std::oct << entry.mode() << ' ' << inprocess::oid_text(entry.id()) << ' ' << entry.stage() << '\t'
           << entry.path << '\n';
      listing += line.str();
    }
    return listing;
  }

  // Files in several folders, committed, with names that share long beginnings.
  void make_files() {
    // '.' sorts just before '/', so the index order is a.b/d.txt, a.txt, a/b.txt, a/b/c.txt, which
    // differs from a walk folder by folder.
    write("a.txt", "a\n");
    write("a/b.txt", "b\n");
    write("a/b/c.txt", "c\n");
    write("a.b/d.txt", "d\n");
    // In version 4 the second of these names is stored as "drop 7 bytes, append two.txt", so the
    // reader has to rebuild it from the name before.
    write("long/shared/beginning/one.txt", "1\n");
    write("long/shared/beginning/two.txt", "2\n");
    write("run.sh", "#!/bin/sh\n");
    // Git records 100755 for an executable file and 120000 for the symbolic link below, so the
    // listings cover modes besides the plain 100644.
    fs::permissions(repo / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
    fs::create_symlink("a.txt", repo / "link");
    commit_all("first");
  }
};

TEST_F(IndexFile, EveryVersionReadsAsGitListsIt) {
  make_files();
  for (const std::string version : {"2", "3", "4"}) {
    git({"update-index", "--index-version", version});
    EXPECT_EQ(staged_listing(read()), git({"ls-files", "--stage"})) << "version " << version;
  }
}

TEST_F(IndexFile, StatInformationAndFlagsAreThoseRecorded) {
  make_files();
  write("planned.txt", "later\n");
  // Intent-to-add and skip-worktree live in the extended flags, which need at least version 3 of
  // the format; assume-unchanged is a bit of the ordinary flags. The three commands thus exercise
  // both places.
  git({"add", "--intent-to-add", "planned.txt"});
  git({"update-index", "--skip-worktree", "a/b.txt"});
  git({"update-index", "--assume-unchanged", "a.txt"});
  const inprocess::IndexFile index = read();
  std::vector<std::string> flagged;
  for (const auto& entry : index.entries) {
    const std::string path(entry.path);
    if (entry.intent_to_add()) flagged.push_back("intent-to-add " + path);
    if (entry.skip_worktree()) flagged.push_back("skip-worktree " + path);
    if (entry.assume_valid()) flagged.push_back("assume-valid " + path);
  }
  // The order is that of the index entries, not that of the commands above.
  EXPECT_EQ(flagged,
            (std::vector<std::string>{"assume-valid a.txt", "skip-worktree a/b.txt", "intent-to-add planned.txt"}));
  const auto run = std::ranges::find(index.entries, "run.sh", &inprocess::IndexEntry::path);
  ASSERT_NE(run, index.entries.end());
  struct stat status{};
  ASSERT_EQ(::lstat((repo / "run.sh").c_str(), &status), 0);
  EXPECT_EQ(run->stat().size, status.st_size);
  EXPECT_EQ(run->stat().mtime_seconds, status.st_mtim.tv_sec);
  EXPECT_EQ(run->stat().mtime_nanoseconds, status.st_mtim.tv_nsec);
  EXPECT_EQ(run->stat().inode, status.st_ino);
  // The index keeps only whether the file is executable, not its full permissions: a file of mode
  // 0744 is still recorded as 100755.
  EXPECT_EQ(run->mode(), 0100755u);
  // `status` is reused for the index file itself. Nothing has written the index since read(), so
  // its modification time must still be the one the reader noted.
  ASSERT_EQ(::stat(index_path().c_str(), &status), 0);
  EXPECT_EQ(index.written.tv_sec, status.st_mtim.tv_sec);
  EXPECT_EQ(index.written.tv_nsec, status.st_mtim.tv_nsec);
}

TEST_F(IndexFile, UnmergedPathsKeepTheirStagesInOrder) {
  make_diverged_branches();
  // The merge has to fail: the conflict leaves a.txt without stage 0 but with stages 1 (base), 2
  // (main) and 3 (topic), three entries of one path told apart by stage alone.
  ASSERT_FALSE(fixture.run_git(repo, {"merge", "topic"}).succeeded());
  EXPECT_EQ(staged_listing(read()), git({"ls-files", "--stage"}));
}

TEST_F(IndexFile, CachedTreesNameTheCommittedTreesUntilAFolderChanges) {
  make_files();
  inprocess::IndexFile index = read();
  ASSERT_TRUE(index.cached_trees.valid);
  // rev-parse ends its line with a newline; the first 40 characters are the bare SHA-1 id.
  EXPECT_EQ(inprocess::oid_text(index.cached_trees.id), git({"rev-parse", "HEAD^{tree}"}).substr(0, 40));
  const inprocess::CachedTree* a = index.cached_trees.child("a");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->child("b"), nullptr);
  EXPECT_EQ(inprocess::oid_text(a->child("b")->id), git({"rev-parse", "HEAD:a/b"}).substr(0, 40));

  write("a/b/c.txt", "changed\n");
  git({"add", "a/b/c.txt"});
  // `a` came from the index being replaced here, so the children are looked up afresh below.
  index = read();
  // Staging a/b/c.txt invalidates the cached trees on its way up, a/b, a and the top. They keep
  // their place in the cache, so child("a") is still found, and the untouched "long" stays valid.
  EXPECT_FALSE(index.cached_trees.valid);
  ASSERT_NE(index.cached_trees.child("a"), nullptr);
  EXPECT_FALSE(index.cached_trees.child("a")->valid);
  ASSERT_NE(index.cached_trees.child("long"), nullptr);
  EXPECT_TRUE(index.cached_trees.child("long")->valid);
}

TEST_F(IndexFile, AMissingIndexIsEmpty) {
  // Nothing has been staged yet, so there is no index file. That counts as an empty index, unlike
  // a file of zero length, which the damaged cases below expect to be refused.
  const auto index = inprocess::read_index_file(index_path());
  ASSERT_TRUE(index) << index.error();
  EXPECT_TRUE(index->entries.empty());
  EXPECT_FALSE(index->cached_trees.valid);
}

TEST_F(IndexFile, ASplitIndexIsRefused) {
  make_files();
  // Git now keeps entries in a shared file that the "link" extension points to. Reading this file
  // alone could miss entries, so the reader must refuse it.
  git({"update-index", "--split-index"});
  const auto index = inprocess::read_index_file(index_path());
  ASSERT_FALSE(index);
  EXPECT_EQ(index.error(), "index extension link");
}

// Cut anywhere, the file is refused rather than read past its end.
TEST_F(IndexFile, ADamagedIndexIsRefused) {
  make_files();
  std::ifstream input(index_path(), std::ios::binary);
  const std::string whole{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  const fs::path damaged = repo / "damaged-index";
  // The header takes 12 bytes, so 11 cuts it one byte short, and 40 ends inside the fixed fields
  // of the first entry.
  for (const std::size_t length : {std::size_t{0}, std::size_t{11}, std::size_t{40}, whole.size() / 2}) {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // next line reads them.
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << whole.substr(0, length);
    EXPECT_FALSE(inprocess::read_index_file(damaged)) << "cut at " << length;
  }
  std::string wrong_version = whole;
  // The version is a big-endian number in bytes 4 to 7, so changing its lowest byte makes it 9.
  wrong_version[7] = 9;
  std::ofstream(damaged, std::ios::binary | std::ios::trunc) << wrong_version;
  EXPECT_FALSE(inprocess::read_index_file(damaged));
}

// Each path is checked as git checks the paths it takes into an index, the entries must come in
// git's order, and the names of a version 4 index may not grow far beyond the file.
TEST_F(IndexFile, AHostileIndexIsRefused) {
  const fs::path crafted = repo / "crafted-index";
  for (const auto& hostile : test::hostile_indexes()) {
    std::ofstream(crafted, std::ios::binary | std::ios::trunc) << hostile.bytes;
    const auto index = inprocess::read_index_file(crafted);
    EXPECT_FALSE(index) << hostile.name;
  }
  // What git itself could write of the same names passes.
  std::ofstream(crafted, std::ios::binary | std::ios::trunc)
      << test::index_bytes(4, {{"a.txt", 1}, {"a.txt", 2}, {"a.txt", 3}, {"a/.gitignore"}, {"b/..c"}, {"d/.github"}});
  // The stages of a.txt rise, and .gitignore, ..c and .github only begin like forbidden names, so
  // a reader that compared prefixes instead of whole components would fail here.
  const auto index = inprocess::read_index_file(crafted);
  ASSERT_TRUE(index) << index.error();
  EXPECT_EQ(index->entries.size(), 6u);
}

}  // namespace
}  // namespace pelmor::git
