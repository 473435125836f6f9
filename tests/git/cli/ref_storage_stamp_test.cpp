#include "git/cli/ref_storage_stamp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "git_fixture.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

// The stamp must change with everything a history's rows are made from, and only then.
class RefStorageStamps : public ::testing::Test {
 protected:
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();

  void SetUp() override {
    fixture.commit_all(repo, "first");
    fixture.git(repo, {"commit", "--quiet", "--allow-empty", "-m", "second"});
    fixture.git(repo, {"branch", "side", "HEAD~1"});
    fixture.git(repo, {"tag", "-a", "-m", "v1", "v1", "HEAD~1"});
  }
};

TEST_F(RefStorageStamps, ChangeWithWhatTheHistoryIsMadeFrom) {
  auto storage = locate_ref_storage(repo);
  ASSERT_TRUE(storage) << display_text(storage.error());
  EXPECT_EQ(fs::canonical(storage->work_tree), fs::canonical(repo));
  struct Change {
    std::string name;
    std::function<void()> make;
  };
  const auto rewrite_in_place = [](const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out << text;
  };
  const std::vector<Change> changes = {
      {"a new branch", [&] { fixture.git(repo, {"branch", "new"}); }},
      {"a branch moved", [&] { fixture.git(repo, {"branch", "--force", "side", "HEAD"}); }},
      {"a branch deleted", [&] { fixture.git(repo, {"branch", "--delete", "--force", "new"}); }},
      {"a nested branch", [&] { fixture.git(repo, {"branch", "team/feature"}); }},
      {"a nested branch moved", [&] { fixture.git(repo, {"update-ref", "refs/heads/team/feature", "HEAD~1"}); }},
      {"references packed", [&] { fixture.git(repo, {"pack-refs", "--all"}); }},
      {"a packed branch moved", [&] { fixture.git(repo, {"update-ref", "refs/heads/side", "HEAD~1"}); }},
      {"HEAD on another branch", [&] { fixture.git(repo, {"checkout", "--quiet", "side"}); }},
      {"HEAD detached", [&] { fixture.git(repo, {"checkout", "--quiet", "--detach", "main"}); }},
      {"a reference rewritten in place",
       [&] {
         fixture.git(repo, {"checkout", "--quiet", "main"});
         fixture.git(repo, {"branch", "loose", "HEAD"});
         const std::string other = fixture.git(repo, {"rev-parse", "HEAD~1"});
         rewrite_in_place(storage->common_folder / "refs/heads/loose", other);
       }},
      {"a mailmap", [&] { fixture.write_file(repo, ".mailmap", "Ada <ada@example.com> Bob <bob@example.com>\n"); }},
      {"the configuration", [&] { fixture.git(repo, {"config", "mailmap.file", "/dev/null"}); }},
      {"a replacement", [&] { fixture.git(repo, {"replace", "--graft", "HEAD"}); }},
  };
  RefStorageStamp stamp = read_ref_storage_stamp(*storage);
  for (const Change& change : changes) {
    change.make();
    RefStorageStamp changed = read_ref_storage_stamp(*storage);
    EXPECT_NE(changed, stamp) << change.name;
    stamp = std::move(changed);
  }
  // Reads of the history change nothing, nor does a status that refreshes the index.
  fixture.write_file(repo, "untracked.txt", "new\n");
  fixture.git(repo, {"log", "--topo-order", "--all"});
  fixture.git(repo, {"status"});
  fixture.git(repo, {"add", "untracked.txt"});
  fixture.git(repo, {"for-each-ref"});
  EXPECT_EQ(read_ref_storage_stamp(*storage), stamp);
}

TEST_F(RefStorageStamps, ALinkedWorkTreeHasItsOwnHeadAndTheCommonReferences) {
  const fs::path linked = fixture.root() / "linked";
  fixture.git(repo, {"worktree", "add", "--quiet", linked.string(), "side"});
  auto storage = locate_ref_storage(linked);
  ASSERT_TRUE(storage) << display_text(storage.error());
  EXPECT_NE(storage->git_folder, storage->common_folder);
  EXPECT_EQ(fs::canonical(storage->common_folder), fs::canonical(repo / ".git"));
  RefStorageStamp stamp = read_ref_storage_stamp(*storage);
  fixture.git(linked, {"commit", "--quiet", "--allow-empty", "-m", "on side"});
  EXPECT_NE(read_ref_storage_stamp(*storage), stamp);
  stamp = read_ref_storage_stamp(*storage);
  // The main work tree's HEAD is no part of the linked one's history, but its branches are.
  fixture.git(repo, {"branch", "elsewhere"});
  EXPECT_NE(read_ref_storage_stamp(*storage), stamp);
}

}  // namespace
}  // namespace pelmor::git
