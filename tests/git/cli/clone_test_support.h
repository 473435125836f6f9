#pragma once
// What the clone tests share: a bare repository on disk to clone from, reached by a file:// URL.

#include <filesystem>
#include <string>
#include <string_view>

#include "git_fixture.h"

namespace pelmor::test {

// A bare repository root()/<name>.git with one commit on main (a.txt) and a branch "other"
// (b.txt); its file:// URL.
inline std::string make_bare_repository(GitFixture& fixture, std::string_view name = "origin") {
  const std::filesystem::path work = fixture.init_repository(std::string(name) + "-work");
  fixture.write_file(work, "a.txt", "one\n");
  fixture.commit_all(work, "first");
  fixture.git(work, {"switch", "-c", "other"});
  fixture.write_file(work, "b.txt", "two\n");
  fixture.commit_all(work, "second");
  fixture.git(work, {"switch", "main"});
  const std::filesystem::path bare = fixture.root() / (std::string(name) + ".git");
  fixture.git(fixture.root(), {"clone", "--bare", "--quiet", work.string(), bare.string()});
  return "file://" + bare.string();
}

}  // namespace pelmor::test
