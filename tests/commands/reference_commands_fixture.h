#pragma once
// What the tests of the branch, remote and tag commands share: a repository with one commit on
// `main`, pushed to a bare remote `origin`, and a way to put a hook into it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "command_harness.h"

namespace pelmor::test {

class ReferenceCommandsTest : public ::testing::Test {
 protected:
  ReferenceCommandsTest() {
    fixture.write_file(repo, "a.txt", "base\n");
    fixture.commit_all(repo, "base");
    fixture.git(fixture.root(), {"init", "--quiet", "--bare", remote.string()});
    fixture.git(repo, {"remote", "add", "origin", remote.string()});
    fixture.git(repo, {"push", "--quiet", "origin", "main"});
  }

  nlohmann::json request(nlohmann::json fields) const {
    fields["repoPath"] = repo.string();
    return fields;
  }
  void hook(std::string_view name, std::string_view body) { write_script(repo / ".git" / "hooks", name, body); }
  std::string remote_refs() { return fixture.git(remote, {"for-each-ref", "--format=%(refname)"}); }

  GitFixture fixture;
  ScopedGitEnvironment environment{fixture};
  std::filesystem::path repo = fixture.init_repository();
  std::filesystem::path remote = fixture.root() / "origin.git";
  CommandHarness harness{fixture};
};

}  // namespace pelmor::test
