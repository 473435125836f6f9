#pragma once
// What the tests of fetch, pull and push share: a repository whose main tracks origin/main on a
// bare remote that another user's clone pushes to as well, and ways of putting commits on either
// side.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli_test_support.h"
#include "git_fixture.h"
#include "git_remotes.h"

namespace pelmor::test {

class SyncScene {
 public:
  GitFixture fixture;
  ScopedGitEnvironment environment{fixture};
  std::filesystem::path repo = fixture.init_repository();
  std::string base = commit_file("a.txt", "base\n");
  SharedRemote remote = make_shared_remote(fixture, repo);

  std::string git(std::vector<std::string> arguments) { return fixture.git(repo, std::move(arguments)); }
  std::string r() const { return repo.string(); }

  std::string commit_file(std::string_view file, std::string_view contents) {
    fixture.write_file(repo, file, contents);
    return fixture.commit_all(repo, "change " + std::string(file));
  }
  // `count` commits of our own on the current branch, each with a file of its own.
  void commit_locally(int count) {
    for (int i = 0; i < count; ++i) commit_file("local-" + std::to_string(local_++) + ".txt", "ours\n");
  }
  // `count` commits that the other user pushes to main; with `fetch`, origin/main then has them.
  void commit_upstream(int count, bool fetch = true) {
    for (int i = 0; i < count; ++i)
      push_as_other_user(fixture, remote, "upstream-" + std::to_string(upstream_++) + ".txt", "theirs\n");
    if (fetch) git({"fetch", "--quiet", "origin"});
  }
  std::string rev(const std::string& revision) {
    std::string id = git({"rev-parse", revision});
    while (!id.empty() && id.back() == '\n') id.pop_back();
    return id;
  }
  void hook(std::string_view name, std::string_view body) { write_script(repo / ".git" / "hooks", name, body); }

 private:
  int local_ = 0;
  int upstream_ = 0;
};

}  // namespace pelmor::test
