#include "git/submodule_status.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cli/submodule_test_support.h"
#include "cli/working_copy_test_support.h"
#include "git/cli/status.h"
#include "git/submodule_config.h"
#include "git/submodule_url.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using test::describe;
using Strings = std::vector<std::string>;

constexpr std::string_view gitlink_refusal =
    "Invalid input: Submodule commit references cannot be edited, diffed, discarded, or hunk-staged as files";

class SubmoduleStatusTest : public test::WorkingCopyTest {
 public:
  fs::path library = fixture.init_repository("library");
  std::string library_first;

  void SetUp() override {
    fixture.write_file(library, "lib.txt", "one\n");
    library_first = fixture.commit_all(library, "library first");
    write("top.txt", "top\n");
    fixture.commit_all(repo, "top");
  }

  // Adds the library as a submodule at `path` and commits it.
  void add_submodule(const std::string& path) {
    git({"-c", "protocol.file.allow=always", "submodule", "add", "--quiet", library.string(), path});
    fixture.commit_all(repo, "add " + path);
  }

  std::string sub_git(const std::string& path, std::vector<std::string> arguments) {
    return fixture.git(repo / path, std::move(arguments));
  }

  std::vector<SubmoduleStatus> rows() { return collect_submodules_for_status(repo, std::nullopt); }

  RepoStatus status() {
    auto status = get_repo_status({.repo_path = repo.string()});
    EXPECT_TRUE(status);
    return status ? *status : RepoStatus{};
  }
};

std::string refusal(const std::expected<void, GitError>& result) {
  return result ? "accepted" : display_text(result.error());
}

TEST_F(SubmoduleStatusTest, ACleanSubmoduleHasEveryCommitAndItsBranch) {
  add_submodule("sub");
  const auto found = rows();
  ASSERT_EQ(found.size(), 1u);
  const SubmoduleStatus& row = found[0];
  EXPECT_EQ(row.path, "sub");
  EXPECT_EQ(row.name, "sub");
  EXPECT_EQ(row.configured_url, library.string());
  EXPECT_EQ(row.local_url, library.string());
  EXPECT_EQ(row.expected_commit, library_first);
  EXPECT_EQ(row.parent_head_commit, library_first);
  EXPECT_EQ(row.checked_out_commit, library_first);
  EXPECT_EQ(row.current_branch, "main");
  EXPECT_EQ(row.upstream_branch, "origin/main");
  EXPECT_TRUE(row.initialised);
  EXPECT_FALSE(row.staged_gitlink || row.unstaged_gitlink || row.missing || row.dirty || row.out_of_sync ||
               row.sync_required);
  EXPECT_EQ(row.state, SubmoduleState::clean);
  EXPECT_TRUE(status().changed_files.empty());
}

TEST_F(SubmoduleStatusTest, ChangesInsideBecomeOneSubmoduleEntry) {
  add_submodule("sub");
  fixture.write_file(repo / "sub", "lib.txt", "one\ntwo\n");
  RepoStatus dirty = status();
  EXPECT_TRUE(dirty.changed_files.empty()) << describe(dirty.changed_files).front();
  ASSERT_EQ(dirty.submodules.size(), 1u);
  EXPECT_EQ(dirty.submodules[0].state, SubmoduleState::dirty);

  const std::string second = fixture.commit_all(repo / "sub", "library second");
  RepoStatus moved = status();
  EXPECT_EQ(describe(moved.changed_files), (Strings{"sub|M|1/1|submodule"}));
  EXPECT_TRUE(moved.staged_files.empty());
  EXPECT_TRUE(moved.submodules[0].unstaged_gitlink);
  EXPECT_TRUE(moved.submodules[0].out_of_sync);
  EXPECT_EQ(moved.submodules[0].state, SubmoduleState::out_of_sync);

  fixture.write_file(repo / "sub", "untracked.txt", "x\n");
  EXPECT_EQ(status().submodules[0].state, SubmoduleState::dirty);
  EXPECT_TRUE(status().unversioned_files.empty());

  git({"add", "sub"});
  RepoStatus staged = status();
  EXPECT_EQ(describe(staged.staged_files), (Strings{"sub|M|1/1|submodule"}));
  EXPECT_EQ(staged.submodules[0].expected_commit, second);
  EXPECT_EQ(staged.submodules[0].parent_head_commit, library_first);
}

TEST_F(SubmoduleStatusTest, AddedAndRemovedGitlinksGetTheirLetters) {
  add_submodule("kept");
  git({"-c", "protocol.file.allow=always", "submodule", "add", "--quiet", library.string(), "added"});
  git({"rm", "--cached", "--quiet", "kept"});
  // git pairs the two gitlinks of one commit as a rename, whose counts belong to no single path.
  EXPECT_EQ(describe(status().staged_files),
            (Strings{".gitmodules|M |3/0", "added|A|-/-|submodule", "kept|D|-/-|submodule"}));
}

TEST_F(SubmoduleStatusTest, ConfigurationNamesAndGitlinksWithoutOne) {
  add_submodule("my lib");
  const std::string commit = library_first;
  git({"update-index", "--add", "--cacheinfo", "160000," + commit + ",vendored"});
  git({"config", "--file", ".gitmodules", "submodule.a.b.path", "dotted"});
  git({"config", "--file", ".gitmodules", "submodule.empty.path", ""});

  auto configured = collect_configured_submodules(repo);
  ASSERT_TRUE(configured);
  Strings names;
  for (const auto& submodule : *configured) names.push_back(submodule.name + "@" + submodule.path);
  EXPECT_EQ(names, (Strings{"a.b@dotted", "my lib@my lib"}));
  EXPECT_EQ((*configured)[1].url, library.string());

  const auto found = rows();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].path, "dotted");
  EXPECT_EQ(found[0].state, SubmoduleState::missing);
  EXPECT_EQ(found[1].state, SubmoduleState::clean);
  const SubmoduleStatus& unconfigured = found[2];
  EXPECT_EQ(unconfigured.name, "vendored");
  EXPECT_FALSE(unconfigured.configured_url || unconfigured.local_url || unconfigured.sync_required);
  EXPECT_EQ(unconfigured.expected_commit, commit);
  EXPECT_EQ(unconfigured.state, SubmoduleState::uninitialised);
  EXPECT_FALSE(unconfigured.missing);
}

TEST_F(SubmoduleStatusTest, NeverInitialisedAndOtherLocalUrl) {
  add_submodule("sub");
  const fs::path clone = fixture.root() / "clone";
  fixture.git(fixture.root(), {"clone", "--quiet", repo.string(), clone.string()});
  auto uninitialised = collect_submodules_for_status(clone, std::nullopt);
  ASSERT_EQ(uninitialised.size(), 1u);
  EXPECT_EQ(uninitialised[0].state, SubmoduleState::uninitialised);
  EXPECT_FALSE(uninitialised[0].initialised);
  fs::remove(clone / "sub");
  uninitialised = collect_submodules_for_status(clone, std::nullopt);
  EXPECT_EQ(uninitialised[0].state, SubmoduleState::uninitialised);
  EXPECT_FALSE(uninitialised[0].missing);

  git({"config", "submodule.sub.url", "/elsewhere/library"});
  auto moved = rows();
  EXPECT_TRUE(moved[0].sync_required);
  EXPECT_EQ(moved[0].state, SubmoduleState::sync_required);
}

TEST_F(SubmoduleStatusTest, AGivenDirtySetReplacesTheProbe) {
  add_submodule("sub");
  fixture.write_file(repo / "sub", "lib.txt", "changed\n");
  EXPECT_FALSE(collect_submodules_for_status(repo, std::unordered_set<std::string>{})[0].dirty);
  EXPECT_TRUE(collect_submodules_for_status(repo, std::unordered_set<std::string>{"sub"})[0].dirty);
}

TEST_F(SubmoduleStatusTest, AConflictedGitlinkLeavesTheFileListsAlone) {
  add_submodule("sub");
  git({"checkout", "--quiet", "-b", "other"});
  sub_git("sub", {"checkout", "--quiet", "-b", "theirs"});
  fixture.write_file(repo / "sub", "lib.txt", "theirs\n");
  fixture.commit_all(repo / "sub", "theirs");
  fixture.commit_all(repo, "other moves sub");
  git({"checkout", "--quiet", "main"});
  sub_git("sub", {"checkout", "--quiet", "-b", "ours", library_first});
  fixture.write_file(repo / "sub", "lib.txt", "ours\n");
  fixture.commit_all(repo / "sub", "ours");
  fixture.commit_all(repo, "main moves sub");
  expect_conflict({"merge", "other"});

  const RepoStatus current = status();
  ASSERT_EQ(current.submodules.size(), 1u);
  EXPECT_EQ(current.submodules[0].state, SubmoduleState::conflict);
  EXPECT_FALSE(current.submodules[0].staged_gitlink || current.submodules[0].unstaged_gitlink);
  EXPECT_TRUE(current.changed_files.empty());
  EXPECT_TRUE(current.staged_files.empty());
  ASSERT_EQ(current.conflicted_files.size(), 1u);
  EXPECT_EQ(current.conflicted_files[0].path, "sub");
}

TEST_F(SubmoduleStatusTest, FileOperationsOnAGitlinkAreRefused) {
  add_submodule("parent/sub");
  fs::create_directories(repo / "plain");
  EXPECT_EQ(refusal(reject_gitlink_file_operation(repo, "parent/sub")), gitlink_refusal);
  EXPECT_EQ(refusal(reject_gitlink_file_operation(repo, "parent/sub/")), gitlink_refusal);
  EXPECT_EQ(refusal(reject_gitlink_file_operation(repo, "parent")), "accepted");
  EXPECT_EQ(refusal(reject_gitlink_file_operation(repo, "plain")), "accepted");
  EXPECT_EQ(refusal(reject_gitlink_file_operation(repo, "top.txt")), "accepted");
  EXPECT_EQ(refusal(reject_gitlink_file_operation(repo, "parent/*")), "accepted");
  git({"rm", "--cached", "--quiet", "parent/sub"});  // still in HEAD
  EXPECT_EQ(refusal(reject_gitlink_file_operation(repo, "parent/sub")), gitlink_refusal);
}

// The fields of a row, as one text, for comparing rows whole.
std::string described(const SubmoduleStatus& row) {
  auto text = [](const std::optional<std::string>& value) { return value.value_or("-"); };
  return fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", row.path, row.name,
                     text(row.configured_url), text(row.local_url), text(row.branch), text(row.current_branch),
                     text(row.expected_commit), text(row.parent_head_commit), text(row.checked_out_commit),
                     row.staged_gitlink, row.unstaged_gitlink, text(row.upstream_branch), row.initialised, row.missing,
                     row.dirty, row.out_of_sync, row.sync_required, static_cast<int>(row.state));
}

TEST_F(SubmoduleStatusTest, BatchedReadsGiveWhatEachSubmoduleIsAskedAlone) {
  for (const std::string path : {"clean", "moved", "dirty", "gone", "odd (name)", "relative", "inactive", "detached"}) {
    add_submodule(path);
  }
  fixture.commit_all(repo / "moved", "moved on");
  fixture.git(repo / "detached", {"checkout", "--quiet", "--detach"});
  fixture.write_file(repo / "dirty", "lib.txt", "changed\n");
  fs::remove_all(repo / "gone");
  git({"config", "--file", ".gitmodules", "submodule.relative.url", "../library"});
  git({"config", "--file", ".gitmodules", "submodule.clean.branch", "main"});
  git({"config", "submodule.inactive.active", "false"});  // checked out, but not active

  const auto batched = rows();
  ASSERT_EQ(batched.size(), 8u);
  struct Expected {
    std::string path;
    SubmoduleState state;
  };
  const std::vector<Expected> states = {
      {"clean", SubmoduleState::clean},
      {"detached", SubmoduleState::clean},
      {"dirty", SubmoduleState::dirty},
      {"gone", SubmoduleState::uninitialised},
      {"inactive", SubmoduleState::uninitialised},
      {"moved", SubmoduleState::out_of_sync},
      {"odd (name)", SubmoduleState::clean},
      {"relative", SubmoduleState::clean},
  };
  for (std::size_t i = 0; i < states.size(); ++i) {
    const SubmoduleStatus& row = batched[i];
    EXPECT_EQ(row.path, states[i].path);
    EXPECT_EQ(row.state, states[i].state) << row.path;
    EXPECT_EQ(row.expected_commit, submodule_index_commit(repo, row.path)) << row.path;
    EXPECT_EQ(row.parent_head_commit, submodule_head_commit(repo, row.path)) << row.path;
    EXPECT_EQ(row.local_url, get_submodule_local_url(repo, row.name)) << row.path;
    EXPECT_EQ(row.checked_out_commit, submodule_checked_out_commit(repo, row.path)) << row.path;
    EXPECT_EQ(row.current_branch,
              row.checked_out_commit ? submodule_current_branch(repo, row.path) : std::optional<std::string>{})
        << row.path;
    if (row.configured_url && row.local_url) {
      EXPECT_EQ(row.sync_required, resolved_submodule_url(repo, *row.configured_url) != *row.local_url) << row.path;
    }
  }
  EXPECT_EQ(batched[0].branch, "main");
  EXPECT_FALSE(batched[1].current_branch);
  EXPECT_EQ(batched[7].configured_url, "../library");
  EXPECT_FALSE(batched[7].sync_required);  // resolved against the repository's own path

  // A gitlink .gitmodules does not name stops git's one status run; every submodule is then asked
  // on its own, with the same rows.
  git({"update-index", "--add", "--cacheinfo", "160000," + library_first + ",vendored"});
  const auto asked_alone = rows();
  ASSERT_EQ(asked_alone.size(), 9u);
  for (std::size_t i = 0; i < batched.size(); ++i) EXPECT_EQ(described(asked_alone[i]), described(batched[i]));
}

TEST_F(SubmoduleStatusTest, ConfiguredPathsOutsideTheWorkTreeAreListedAndNeverEntered) {
  add_submodule("sub");
  const auto before = rows();
  const fs::path outside = fixture.init_repository("outside");
  fixture.commit_all(outside, "outside");
  fixture.write_file(repo, "inner/.git/x/.git/HEAD", "ref: refs/heads/main\n");
  struct Case {
    std::string name;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"up", "../outside"}, {"absolute", outside.string()}, {"git", "inner/.git/x"}, {"upper", "inner/.GIT/x"}};
  for (const Case& c : cases) {
    git({"config", "--file", ".gitmodules", "submodule." + c.name + ".path", c.path});
    git({"config", "--file", ".gitmodules", "submodule." + c.name + ".url", library.string()});
  }
  test::FolderLoggingGit logged(fixture.root() / "log");
  const auto found = rows();
  for (const Case& c : cases) {
    auto row = std::ranges::find(found, c.path, &SubmoduleStatus::path);
    ASSERT_NE(row, found.end()) << c.path;
    EXPECT_EQ(row->name, c.name);
    EXPECT_EQ(row->configured_url, library.string());
    EXPECT_TRUE(row->missing);
    EXPECT_EQ(row->state, SubmoduleState::missing);
    EXPECT_FALSE(row->checked_out_commit);
  }
  auto kept = std::ranges::find(found, "sub", &SubmoduleStatus::path);
  ASSERT_NE(kept, found.end());
  EXPECT_EQ(described(*kept), described(before[0]));
  std::istringstream runs(logged.runs());
  for (std::string run; std::getline(runs, run);) {
    const std::string folder = run.substr(0, run.find('|'));
    EXPECT_TRUE(folder == repo.string() || folder == (repo / "sub").string()) << run;
  }
}

}  // namespace
}  // namespace pelmor::git
