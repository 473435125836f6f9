#include "git/submodule_url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/working_copy_test_support.h"

namespace pelmor::git {
namespace {

using SubmoduleUrl = test::WorkingCopyTest;

TEST_F(SubmoduleUrl, RelativeUrlsResolveAgainstTheDefaultRemote) {
  struct Case {
    std::optional<std::string> remote;  // origin's URL; none: no remote at all
    std::string configured;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"host:group/app", "../lib.git", "host:group/lib.git"},
      {"host:app", "../lib.git", "host:lib.git"},
      {"ssh://host/group/app/", "../lib.git", "ssh://host/group/lib.git"},
      {"https://host/group/app", "../../other/lib", "https://host/other/lib"},
      {"/srv/app", "./x", "/srv/app/x"},
      {"/srv/app", "./././x", "/srv/app/x"},
      {"/srv/app", "..", "/srv"},
      {"/srv/app", ".", "/srv/app"},
      {"/srv/app", "./../x", "/srv/app/../x"},
      {"/srv/app", "https://elsewhere/lib.git", "https://elsewhere/lib.git"},
      {"/srv/app", "", ""},
      {std::nullopt, "../lib", repo.parent_path().string() + "/lib"},
  };
  for (const auto& c : cases) {
    fixture.run_git(repo, {"remote", "remove", "origin"});
    if (c.remote) git({"remote", "add", "origin", *c.remote});
    EXPECT_EQ(resolved_submodule_url(repo, c.configured), c.expected)
        << c.remote.value_or("(no remote)") << " + " << c.configured;
  }
}

TEST_F(SubmoduleUrl, TheCheckedOutBranchNamesTheRemote) {
  write("a.txt", "a\n");
  fixture.commit_all(repo, "first");
  git({"remote", "add", "origin", "host:group/app"});
  git({"remote", "add", "upstream", "host:other/app"});
  EXPECT_EQ(default_remote_name(repo), "origin");
  git({"config", "branch.main.remote", "upstream"});
  EXPECT_EQ(default_remote_name(repo), "upstream");
  EXPECT_EQ(resolved_submodule_url(repo, "../lib"), "host:other/lib");
  git({"checkout", "--quiet", "--detach"});
  EXPECT_EQ(default_remote_name(repo), "origin");
}

TEST(ChopLastUrlComponent, CutsBeforeTheLastSeparator) {
  struct Case {
    std::string text;
    std::string rest;
    bool colon;
  };
  const std::vector<Case> cases = {
      {"host:group/app", "host:group", false},
      {"host:app", "host", true},
      {"app", "", false},
      {"/srv", "", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(chop_last_url_component(text), c.colon) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

}  // namespace
}  // namespace pelmor::git
