/*
 * Drives the two-step move of a submodule to the tip of its remote branch.
 * submodule_prepare_update fetches and returns a preview of commits, remote, branch and a
 * configuration token; submodule_apply_update gets those values back and checks out the target if
 * they still hold. The fixture's superproject has its submodule lib at library_first, so a test
 * first pushes a library commit when it wants something to update to. Outcomes are flattened to
 * strings, so successes and refusals are compared in the same way.
 */
#include "git/cli/submodule_remote_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "submodule_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

// Compared as a whole, prefix included, so a change to the wording or to the error's rendering
// fails these tests.
constexpr std::string_view stale =
    "Invalid input: SUBMODULE_STALE_PREVIEW: Submodule update preview is stale; prepare the update again";

class SubmoduleRemoteUpdate : public test::SubmoduleTest {
 public:
  SubmoduleActionRequest request(bool recursive = false) {
    return {.repo_path = repo.string(), .path = "lib", .recursive = recursive};
  }

  // Sends back the values that identify the preview. The two flags already_checked_out and
  // will_detach_head stay behind, since they only inform the reader of the preview.
  static SubmoduleApplyRequest apply_request(const SubmoduleRemotePreview& preview) {
    return {.repo_path = preview.repo_path,
            .path = preview.path,
            .recursive = preview.recursive,
            .remote = preview.remote,
            .branch = preview.branch,
            .current_commit = preview.current_commit,
            .index_commit = preview.index_commit,
            .parent_head_commit = preview.parent_head_commit,
            .target_commit = preview.target_commit,
            .configuration_token = preview.configuration_token};
  }

  // ASSERT macros need a function returning void, so a failed prepare is recorded with EXPECT and
  // an empty preview lets the test run on.
  SubmoduleRemotePreview prepared() {
    auto preview = submodule_prepare_update(request());
    EXPECT_TRUE(preview) << display_text(preview.error());
    return preview ? *preview : SubmoduleRemotePreview{};
  }

  // Puts the branch or the error text in one string, so that each configuration step below needs a
  // single comparison.
  std::string branch_or_error() {
    auto preview = submodule_prepare_update(request());
    return preview ? preview->branch : display_text(preview.error());
  }
};

std::string update_outcome(const std::expected<OperationResult, GitError>& result) {
  return result ? result->message : display_text(result.error());
}

TEST_F(SubmoduleRemoteUpdate, ThePreviewNamesTheRemoteTipAndApplyDetachesAtIt) {
  // The push reaches only the bare repository. The submodule has not seen this commit, so prepare
  // can name it only by fetching.
  const std::string tip = push_library_commit("two.txt");
  const SubmoduleRemotePreview preview = prepared();
  EXPECT_EQ(preview.repo_path, repo.string());
  EXPECT_EQ(preview.remote, "origin");
  EXPECT_EQ(preview.branch, "main");
  EXPECT_EQ(preview.target_commit, tip);
  EXPECT_EQ(preview.current_commit, library_first);
  EXPECT_EQ(preview.index_commit, library_first);
  // This is the commit that the parent's HEAD records for lib, not the id of the parent's own HEAD
  // commit.
  EXPECT_EQ(preview.parent_head_commit, library_first);
  EXPECT_FALSE(preview.already_checked_out);
  // Adding the submodule left it on its branch main, which the checkout of a bare commit id will
  // leave.
  EXPECT_TRUE(preview.will_detach_head);
  // A digest: the URLs it sums up (a password among them) do not travel to the page.
  EXPECT_EQ(preview.configuration_token.size(), 64u) << preview.configuration_token;
  EXPECT_EQ(preview.configuration_token.find(library.string()), std::string::npos);

  auto applied = submodule_apply_update(apply_request(preview));
  EXPECT_EQ(update_outcome(applied), "submoduleUpdated");
  EXPECT_EQ(sub_head(), tip);
  // With -q, symbolic-ref exits with a failure when HEAD names a commit directly, so the failure
  // is the proof of a detached HEAD.
  EXPECT_FALSE(fixture.run_git(sub, {"symbolic-ref", "-q", "HEAD"}).succeeded());
  // The parent's index is left alone: the move shows as an unstaged change of the submodule.
  EXPECT_EQ(line(git({"ls-files", "--stage", "lib"})).substr(7, 40), library_first);
}

TEST_F(SubmoduleRemoteUpdate, AtTheTipAlreadyNothingIsCheckedOut) {
  const SubmoduleRemotePreview preview = prepared();
  EXPECT_TRUE(preview.already_checked_out);
  // Created after the prepare, so the log holds only the runs of the apply.
  test::FolderLoggingGit logged(fixture.root());
  EXPECT_EQ(update_outcome(submodule_apply_update(apply_request(preview))), "alreadyAtRemoteCommit");
  EXPECT_EQ(logged.runs().find("checkout"), std::string::npos) << logged.runs();
}

TEST_F(SubmoduleRemoteUpdate, AnyChangeBetweenPrepareAndApplyMakesThePreviewStale) {
  struct Case {
    std::string name;
    std::function<void()> change;
  };
  // The trailing slash leaves a URL pointing at the same repository, and main is the branch
  // followed anyway. These cases therefore change the configuration without changing the target,
  // and must be noticed all the same.
  const std::vector<Case> cases = {
      {"local URL", [this] { git({"config", "submodule.lib.url", library.string() + "/"}); }},
      {"remote URL", [this] { sub_git({"remote", "set-url", "origin", library.string() + "/"}); }},
      {".gitmodules branch", [this] { git({"config", "--file", ".gitmodules", "submodule.lib.branch", "main"}); }},
      {"submodule commit", [this] { fixture.commit_all(sub, "local work"); }},
      {"remote tip",
       [this] {
         // The fetch moves the submodule's own origin/main, so the case holds whether or not the
         // apply fetches again.
         push_library_commit("three.txt");
         sub_git({"fetch", "--quiet"});
       }},
  };
  push_library_commit("two.txt");
  for (const Case& c : cases) {
    // Earlier changes are not undone, so each case needs a fresh preview; an older one would be
    // stale before its own change was made.
    const SubmoduleRemotePreview preview = prepared();
    c.change();
    // Read after the change, because the "submodule commit" case moves HEAD itself. What must not
    // move it is the refused apply.
    const std::string before = sub_head();
    EXPECT_EQ(update_outcome(submodule_apply_update(apply_request(preview))), stale) << c.name;
    EXPECT_EQ(sub_head(), before) << c.name;
  }
  // Here the repository stays as it was and only the request differs: a target that is not the
  // branch's tip is refused, even though the commit exists in the submodule.
  SubmoduleApplyRequest edited = apply_request(prepared());
  edited.target_commit = library_first;
  EXPECT_EQ(update_outcome(submodule_apply_update(edited)), stale);
}

TEST_F(SubmoduleRemoteUpdate, TheFollowedBranchComesFromTheParentThenGitmodulesThenTheRemote) {
  fixture.git(library_work, {"checkout", "--quiet", "-b", "feature"});
  push_library_commit("feature.txt");
  fixture.git(library_work, {"push", "--quiet", "origin", "feature"});
  fixture.git(library_work, {"checkout", "--quiet", "main"});

  // Both places name a branch: the parent's own configuration says feature and wins, and once it
  // is unset the main of .gitmodules counts.
  git({"config", "--file", ".gitmodules", "submodule.lib.branch", "main"});
  git({"config", "submodule.lib.branch", "feature"});
  EXPECT_EQ(branch_or_error(), "feature");
  git({"config", "--unset", "submodule.lib.branch"});
  EXPECT_EQ(branch_or_error(), "main");

  // A dot stands for the branch the parent has checked out, so on the parent's feature it gives
  // feature. A detached parent has no branch name to lend.
  git({"config", "--file", ".gitmodules", "submodule.lib.branch", "."});
  git({"checkout", "--quiet", "-b", "feature"});
  EXPECT_EQ(branch_or_error(), "feature");
  git({"checkout", "--quiet", "--detach"});
  EXPECT_EQ(branch_or_error(),
            "Invalid input: SUBMODULE_REMOTE_UNAVAILABLE: The parent repository is detached, so branch = . cannot be "
            "resolved");

  // With no branch configured the remote's default is used, which git keeps in the submodule as
  // origin/HEAD; deleting that leaves nothing to follow.
  git({"config", "--file", ".gitmodules", "--unset", "submodule.lib.branch"});
  sub_git({"remote", "set-head", "origin", "--delete"});
  EXPECT_EQ(branch_or_error(),
            "Invalid input: SUBMODULE_REMOTE_UNAVAILABLE: Cannot determine the default branch for submodule lib remote "
            "origin");
  git({"config", "--file", ".gitmodules", "submodule.lib.branch", "gone"});
  EXPECT_EQ(branch_or_error(),
            "Invalid input: SUBMODULE_REMOTE_UNAVAILABLE: Remote branch origin/gone is unavailable for submodule lib");
}

TEST_F(SubmoduleRemoteUpdate, PrepareAndApplyRefuseWhatTheyCannotWorkOn) {
  // One untracked file is enough to count as a local change. The prepare still succeeds; it is the
  // apply that refuses.
  fixture.write_file(sub, "untracked.txt", "new\n");
  push_library_commit("two.txt");
  const SubmoduleRemotePreview preview = prepared();
  EXPECT_EQ(update_outcome(submodule_apply_update(apply_request(preview))),
            "Invalid input: SUBMODULE_DIRTY: Submodule lib has local changes");
  fs::remove(sub / "untracked.txt");

  sub_git({"remote", "set-url", "origin", (fixture.root() / "gone.git").string()});
  auto unreachable = submodule_prepare_update(request());
  ASSERT_FALSE(unreachable);
  // Only the beginning is compared, since the rest depends on why the fetch failed.
  EXPECT_TRUE(display_text(unreachable.error())
                  .starts_with("Invalid input: SUBMODULE_REMOTE_UNAVAILABLE: Could not fetch submodule lib: "))
      << display_text(unreachable.error());
}

TEST_F(SubmoduleRemoteUpdate, ARecursiveApplyUpdatesTheNestedSubmodules) {
  // Builds a library commit that has a submodule of its own, using the submodule's working copy.
  // Git refuses file transport when cloning submodules by default, hence the protocol setting.
  sub_git({"-c", "protocol.file.allow=always", "submodule", "add", "--quiet", library.string(), "nested"});
  fixture.commit_all(sub, "nest");
  sub_git({"push", "--quiet", "origin", "HEAD:main"});
  // Back to the old commit, and detached, which is why the preview below says that HEAD will not
  // be detached.
  sub_git({"checkout", "--quiet", "--detach", library_first});
  // Git leaves a submodule's folder behind when it switches to a commit without it. With the
  // folder gone, the final check can only pass if the apply fills it again.
  fs::remove_all(sub / "nested");
  fixture.git(library_work, {"pull", "--quiet", "origin", "main"});

  auto preview = submodule_prepare_update(request(true));
  ASSERT_TRUE(preview) << display_text(preview.error());
  EXPECT_FALSE(preview->will_detach_head);
  EXPECT_EQ(update_outcome(submodule_apply_update(apply_request(*preview))), "submoduleUpdated");
  EXPECT_TRUE(fs::exists(sub / "nested" / "lib.txt"));
}

}  // namespace
}  // namespace pelmor::git
