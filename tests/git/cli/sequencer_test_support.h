#pragma once
// What the tests of merge, rebase, cherry-pick, revert and reset share: branches that part from one
// base and change chosen files, hooks, and the state files of an operation in progress.

#include <filesystem>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "ref_test_support.h"

namespace pelmor::test {

class SequencerTest : public RefTest {
 public:
  // From one base holding every named file, "topic" changes `topic_files` and main (checked out
  // afterwards) changes `main_files`: a file on both lists conflicts.
  void diverge(const std::vector<std::string>& topic_files, const std::vector<std::string>& main_files) {
    for (const auto& file : topic_files) write(file, "base\n");
    for (const auto& file : main_files) write(file, "base\n");
    fixture.commit_all(repo, "base of both");
    git({"checkout", "--quiet", "-b", "topic"});
    for (const auto& file : topic_files) write(file, "topic\n");
    fixture.commit_all(repo, "topic change");
    git({"checkout", "--quiet", "main"});
    for (const auto& file : main_files) write(file, "main\n");
    fixture.commit_all(repo, "main change");
  }

  void hook(std::string_view name, std::string_view body) { write_script(repo / ".git" / "hooks", name, body); }

  bool has_state_file(std::string_view name) const { return std::filesystem::exists(repo / ".git" / name); }

  // Leaves the state file of an operation in progress, as git would.
  void leave_state_file(const std::string& name) {
    if (name.starts_with("rebase")) {
      std::filesystem::create_directories(repo / ".git" / name);
      return;
    }
    fixture.write_file(repo / ".git", name, git({"rev-parse", "HEAD"}));
  }

  std::string head() { return git({"rev-parse", "HEAD"}); }
};

}  // namespace pelmor::test
