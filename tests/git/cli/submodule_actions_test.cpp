#include "git/cli/submodule_actions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "git/cli/submodule_remote_update.h"
#include "submodule_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using Action = std::function<std::expected<OperationResult, GitError>(const SubmoduleActionRequest&)>;

std::string action_outcome(const std::expected<OperationResult, GitError>& result) {
  return result ? result->message : display_text(result.error());
}

class SubmoduleActions : public test::SubmoduleTest {
 public:
  SubmoduleActionRequest request(std::string path = "lib", bool recursive = false) {
    return {.repo_path = repo.string(), .path = std::move(path), .recursive = recursive};
  }

  // A clone of the superproject whose submodule was never initialised.
  fs::path uninitialised_clone() {
    const fs::path clone = fixture.root() / "clone";
    fixture.git(fixture.root(), {"clone", "--quiet", repo.string(), clone.string()});
    return clone;
  }

  // A submodule "nested" inside lib, committed in lib's own checkout.
  void nest_a_submodule() {
    sub_git({"-c", "protocol.file.allow=always", "submodule", "add", "--quiet", library.string(), "nested"});
    fixture.commit_all(sub, "nest");
  }
};

// The seven operations as the commands reach them, the apply one with an otherwise empty preview.
std::vector<std::pair<std::string, Action>> every_operation() {
  auto as_result = [](auto result) -> std::expected<OperationResult, GitError> {
    if (!result) return std::unexpected(result.error());
    return OperationResult{.message = "preview"};
  };
  return {
      {"init", submodule_init},
      {"update", submodule_update},
      {"sync", submodule_sync},
      {"fetch", submodule_fetch},
      {"pull", submodule_pull},
      {"prepare", [as_result](const SubmoduleActionRequest& r) { return as_result(submodule_prepare_update(r)); }},
      {"apply",
       [](const SubmoduleActionRequest& r) {
         return submodule_apply_update({.repo_path = r.repo_path, .path = r.path, .recursive = r.recursive});
       }},
  };
}

TEST_F(SubmoduleActions, RequestsAreCheckedBeforeAnythingRuns) {
  git({"update-index", "--add", "--cacheinfo", "160000," + library_first + ",vendored"});
  struct Case {
    std::string path;
    std::string refusal;
    bool runs_git;  // only the lookup in .gitmodules
  };
  const std::vector<Case> cases = {
      {"  ", "Invalid input: Submodule path cannot be empty", false},
      {std::string("li\0b", 4), "Invalid input: Submodule path contains an invalid character", false},
      {" /srv/lib ", "Invalid input: Invalid submodule path: /srv/lib", false},
      {"lib/../lib", "Invalid input: Invalid submodule path: lib/../lib", false},
      {"..", "Invalid input: Invalid submodule path: ..", false},
      {"lib/.git", "Invalid input: Invalid submodule path: lib/.git", false},
      {"x", "Invalid input: No configured submodule found at x", true},
      {"vendored", "Invalid input: No configured submodule found at vendored", true},
      {"./lib", "Invalid input: No configured submodule found at ./lib", true},
  };
  for (const auto& [name, operation] : every_operation()) {
    for (const Case& c : cases) {
      test::FolderLoggingGit logged(fixture.root() / name);
      EXPECT_EQ(action_outcome(operation(request(c.path))), c.refusal) << name << " " << c.path;
      EXPECT_EQ(!logged.runs().empty(), c.runs_git) << name << " " << c.path << ": " << logged.runs();
    }
  }
  auto missing = submodule_sync({.repo_path = "  ", .path = "lib"});
  EXPECT_EQ(action_outcome(missing), "Invalid input: Repository path cannot be empty");
}

TEST_F(SubmoduleActions, BlanksAroundThePathAreTrimmed) {
  EXPECT_EQ(action_outcome(submodule_update(request(" lib\t"))), "alreadyAtRecordedCommit");
}

TEST_F(SubmoduleActions, InitClonesTheSubmoduleOrRefusesWithoutAUrl) {
  const fs::path clone = uninitialised_clone();
  SubmoduleActionRequest init{.repo_path = clone.string(), .path = "lib"};
  EXPECT_EQ(action_outcome(submodule_update(init)),
            "Invalid input: SUBMODULE_UNINITIALISED: Submodule lib is not initialised");
  EXPECT_EQ(action_outcome(submodule_fetch(init)),
            "Invalid input: SUBMODULE_UNINITIALISED: Submodule lib is not initialised");
  EXPECT_EQ(action_outcome(submodule_pull(init)),
            "Invalid input: SUBMODULE_UNINITIALISED: Submodule lib is not initialised");

  // Without any file-transport setting of the user's: the run allows it for this one submodule.
  auto initialised = submodule_init(init);
  ASSERT_TRUE(initialised) << action_outcome(initialised);
  EXPECT_EQ(initialised->message, "Initialised submodule lib");
  EXPECT_EQ(initialised->backend_used, "git-cli");
  EXPECT_EQ(line(fixture.git(clone / "lib", {"rev-parse", "HEAD"})), library_first);

  fixture.git(clone, {"config", "--file", ".gitmodules", "--unset", "submodule.lib.url"});
  test::FolderLoggingGit logged(fixture.root());
  EXPECT_EQ(action_outcome(submodule_init(init)),
            "Invalid input: SUBMODULE_REMOTE_UNAVAILABLE: Submodule lib does not have a configured URL");
  EXPECT_EQ(logged.runs().find("submodule update"), std::string::npos) << logged.runs();
}

TEST_F(SubmoduleActions, UpdateChecksOutTheRecordedCommitOnlyWhenNeeded) {
  {
    test::FolderLoggingGit logged(fixture.root());
    EXPECT_EQ(action_outcome(submodule_update(request())), "alreadyAtRecordedCommit");
    EXPECT_EQ(logged.runs().find("submodule update"), std::string::npos) << logged.runs();
  }
  {
    test::FolderLoggingGit logged(fixture.root());
    EXPECT_EQ(action_outcome(submodule_update(request("lib", true))), "alreadyAtRecordedCommit");
    EXPECT_NE(logged.runs().find("submodule update --checkout --init --recursive -- lib"), std::string::npos)
        << logged.runs();
  }
  push_library_commit("two.txt");
  sub_git({"pull", "--quiet", "--ff-only"});
  auto moved = submodule_update(request());
  EXPECT_EQ(action_outcome(moved), "recordedCommitCheckedOut");
  EXPECT_EQ(sub_head(), library_first);
}

TEST_F(SubmoduleActions, UpdateAndPullRefuseLocalChanges) {
  fixture.write_file(sub, "untracked.txt", "new\n");
  const std::string dirty = "Invalid input: SUBMODULE_DIRTY: Submodule lib has local changes";
  EXPECT_EQ(action_outcome(submodule_update(request())), dirty);
  EXPECT_EQ(action_outcome(submodule_pull(request())), dirty);
  fs::remove(sub / "untracked.txt");

  nest_a_submodule();
  fixture.git(repo, {"add", "lib"});
  fixture.commit_all(repo, "lib with nested");
  fixture.write_file(sub / "nested", "lib.txt", "changed\n");
  // The nested change shows in lib's own status as a modified submodule; only the recursive
  // check looks inside and lists it.
  sub_git({"config", "submodule.nested.ignore", "all"});
  EXPECT_EQ(action_outcome(submodule_update(request("lib", true))),
            "Invalid input: SUBMODULE_DIRTY: Submodule lib or a nested submodule has local changes\n M lib.txt");
}

TEST_F(SubmoduleActions, AFailedUpdateCarriesGitsText) {
  const std::string unknown(40, 'a');
  git({"update-index", "--cacheinfo", "160000," + unknown + ",lib"});
  const std::string text = action_outcome(submodule_update(request()));
  EXPECT_TRUE(text.starts_with("Invalid input: SUBMODULE_UPDATE_FAILED: ")) << text;
  EXPECT_NE(text.find("Git command failed: git --literal-pathspecs -c protocol.file.allow=always submodule update"),
            std::string::npos)
      << text;
}

TEST_F(SubmoduleActions, SyncRunsOnlyWhenAUrlDiffers) {
  {
    test::FolderLoggingGit logged(fixture.root());
    EXPECT_EQ(action_outcome(submodule_sync(request())), "urlAlreadySynchronised");
    EXPECT_EQ(logged.runs().find("submodule sync"), std::string::npos) << logged.runs();
  }
  {
    const fs::path clone = uninitialised_clone();  // no local URL yet
    test::FolderLoggingGit logged(fixture.root());
    EXPECT_EQ(action_outcome(submodule_sync({.repo_path = clone.string(), .path = "lib", .recursive = true})),
              "urlAlreadySynchronised");
    EXPECT_EQ(logged.runs().find("submodule sync"), std::string::npos) << logged.runs();
  }
  {
    // With a working folder a recursive sync always runs, and compares the nested listings.
    test::FolderLoggingGit logged(fixture.root());
    EXPECT_EQ(action_outcome(submodule_sync(request("lib", true))), "urlAlreadySynchronised");
    EXPECT_NE(logged.runs().find("submodule sync --recursive -- lib"), std::string::npos) << logged.runs();
  }
  const fs::path moved = fixture.root() / "moved.git";
  fs::rename(library, moved);
  git({"config", "--file", ".gitmodules", "submodule.lib.url", moved.string()});
  EXPECT_EQ(action_outcome(submodule_sync(request())), "submoduleSynced");
  EXPECT_EQ(line(git({"config", "submodule.lib.url"})), moved.string());
  EXPECT_EQ(line(sub_git({"remote", "get-url", "origin"})), moved.string());
}

TEST_F(SubmoduleActions, FetchTellsWhetherTheRemoteRefsMoved) {
  EXPECT_EQ(action_outcome(submodule_fetch(request())), "noNewCommitsFetched");
  push_library_commit("two.txt");
  EXPECT_EQ(action_outcome(submodule_fetch(request())), "submoduleFetched");
  EXPECT_EQ(line(sub_git({"rev-parse", "origin/main"})), line(fixture.git(library, {"rev-parse", "main"})));

  fixture.git(library, {"branch", "short-lived", "main"});
  EXPECT_EQ(action_outcome(submodule_fetch(request())), "submoduleFetched");
  fixture.git(library, {"branch", "-D", "short-lived"});
  EXPECT_EQ(action_outcome(submodule_fetch(request())), "submoduleFetched");  // pruned only
  EXPECT_EQ(action_outcome(submodule_fetch(request("lib", true))), "noNewCommitsFetched");

  sub_git({"remote", "set-url", "origin", (fixture.root() / "gone.git").string()});
  const std::string text = action_outcome(submodule_fetch(request()));
  EXPECT_TRUE(text.starts_with("Invalid input: SUBMODULE_REMOTE_UNAVAILABLE: Could not fetch submodule lib: ")) << text;
}

TEST_F(SubmoduleActions, FetchRedactsPasswordsOfTheRemote) {
  sub_git({"remote", "set-url", "origin", "http://ada:hunter2@127.0.0.1:1/library.git"});
  const std::string text = action_outcome(submodule_fetch(request()));
  EXPECT_TRUE(text.starts_with("Invalid input: SUBMODULE_REMOTE_UNAVAILABLE: ")) << text;
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
}

TEST_F(SubmoduleActions, PullFastForwardsABranchWithAnUpstream) {
  const std::string tip = push_library_commit("two.txt");
  auto pulled = submodule_pull(request());
  EXPECT_EQ(action_outcome(pulled), "Pulled submodule lib from origin/main");
  EXPECT_EQ(sub_head(), tip);

  sub_git({"checkout", "--quiet", "--detach"});
  EXPECT_EQ(action_outcome(submodule_pull(request())),
            "Invalid input: SUBMODULE_DETACHED: Submodule lib is detached; checkout a branch before pulling");
  sub_git({"checkout", "--quiet", "-b", "local"});
  EXPECT_EQ(action_outcome(submodule_pull(request())),
            "Invalid input: SUBMODULE_NO_UPSTREAM: Submodule lib branch local has no upstream");

  sub_git({"checkout", "--quiet", "main"});
  fixture.write_file(sub, "mine.txt", "mine\n");
  fixture.commit_all(sub, "local commit");
  push_library_commit("three.txt");
  const std::string text = action_outcome(submodule_pull(request()));
  EXPECT_NE(text.find("Git command failed: git pull --ff-only"), std::string::npos) << text;
}

}  // namespace
}  // namespace pelmor::git
