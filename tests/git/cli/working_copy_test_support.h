#pragma once
// What the tests of the working-copy operations share: a repository fixture with the fixture's
// environment on this process, short texts of reply entries for table comparisons, and the
// conflicted states of real merges, rebases, cherry-picks and reverts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "git/records/status_replies.h"
#include "git_fixture.h"

namespace pelmor::test {

class WorkingCopyTest : public ::testing::Test {
 public:
  GitFixture fixture;
  ScopedGitEnvironment environment{fixture};
  std::filesystem::path repo = fixture.init_repository();

  void write(const std::filesystem::path& relative, std::string_view contents) {
    fixture.write_file(repo, relative, contents);
  }

  std::string read(const std::filesystem::path& relative) const {
    std::ifstream file(repo / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  std::string git(std::vector<std::string> arguments) { return fixture.git(repo, std::move(arguments)); }

  std::string short_id(const std::string& revision) {
    std::string id = git({"rev-parse", "--short=7", revision});
    while (!id.empty() && id.back() == '\n') id.pop_back();
    return id;
  }

  // "lead.txt" and " lead.txt" committed, then each changed in a way of its own: what is done to
  // one name must leave the other as it was.
  void make_twin_files() {
    write("lead.txt", "lead\n");
    write(" lead.txt", "spaced\n");
    fixture.commit_all(repo, "twins");
    write("lead.txt", "lead\nedited\n");
    write(" lead.txt", "spaced\nedited\nagain\n");
  }

  // a.txt changed on main and on topic from one base, main checked out.
  void make_diverged_branches() {
    write("a.txt", "base\n");
    fixture.commit_all(repo, "base");
    git({"checkout", "--quiet", "-b", "topic"});
    write("a.txt", "topic\n");
    fixture.commit_all(repo, "topic change");
    git({"checkout", "--quiet", "main"});
    write("a.txt", "main\n");
    fixture.commit_all(repo, "main change");
  }

  // Runs a git command that is expected to stop on a conflict.
  void expect_conflict(std::vector<std::string> arguments) {
    auto output = fixture.run_git(repo, std::move(arguments));
    ASSERT_FALSE(output.succeeded()) << "expected a conflict: " << output.stdout_text();
  }
};

// "path status additions/deletions kind", "-" for an absent count.
inline std::string describe(const git::FileStatusItem& item) {
  auto count = [](const std::optional<std::uint32_t>& value) { return value ? std::to_string(*value) : "-"; };
  return item.path + "|" + item.status + "|" + count(item.additions) + "/" + count(item.deletions) +
         (item.kind == git::FileEntryKind::submodule ? "|submodule" : "");
}

inline std::vector<std::string> describe(const std::vector<git::FileStatusItem>& items) {
  std::vector<std::string> texts;
  for (const auto& item : items) texts.push_back(describe(item));
  return texts;
}

}  // namespace pelmor::test
