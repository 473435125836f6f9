#pragma once
// A superproject with one submodule "lib" cloned from a local bare repository, the way the
// submodule tests need it, and a stand-in for git that logs the folder and the arguments of every
// run before it hands the run to the real git.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "working_copy_test_support.h"

namespace pelmor::test {

// Runs made through the configured git from its construction on, one "folder|arguments" a line.
class FolderLoggingGit {
 public:
  explicit FolderLoggingGit(const std::filesystem::path& folder)
      : log_(folder / "git-runs.log"),
        configured_(write_script(folder / "logging-bin", "git",
                                 "echo \"$PWD|$*\" >> '" + log_.string() + "'\nexec git \"$@\"")) {}
  std::string runs() const {
    std::ifstream file(log_);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  void clear() { std::filesystem::remove(log_); }

 private:
  std::filesystem::path log_;
  ScopedConfiguredGit configured_;
};

class SubmoduleTest : public WorkingCopyTest {
 public:
  std::filesystem::path library_work = fixture.init_repository("library-work");
  std::filesystem::path library = fixture.root() / "library.git";
  std::filesystem::path sub = repo / "lib";
  std::string library_first;

  void SetUp() override {
    fixture.write_file(library_work, "lib.txt", "one\n");
    library_first = fixture.commit_all(library_work, "library first");
    fixture.git(fixture.root(), {"clone", "--quiet", "--bare", library_work.string(), library.string()});
    fixture.git(library_work, {"remote", "add", "origin", library.string()});
    fixture.git(library_work, {"fetch", "--quiet", "origin"});
    write("top.txt", "top\n");
    fixture.commit_all(repo, "top");
    add_submodule("lib");
  }

  void add_submodule(const std::string& path) {
    git({"-c", "protocol.file.allow=always", "submodule", "add", "--quiet", library.string(), path});
    fixture.commit_all(repo, "add " + path);
  }

  // A new commit on the bare repository's main; returns its id.
  std::string push_library_commit(const std::string& file) {
    fixture.write_file(library_work, file, file + "\n");
    const std::string commit = fixture.commit_all(library_work, "add " + file);
    fixture.git(library_work, {"push", "--quiet", "origin", "main"});
    return commit;
  }

  std::string sub_git(std::vector<std::string> arguments) { return fixture.git(sub, std::move(arguments)); }
  std::string sub_head() { return line(sub_git({"rev-parse", "HEAD"})); }

  static std::string line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
};

}  // namespace pelmor::test
