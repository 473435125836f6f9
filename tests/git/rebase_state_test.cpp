#include "git/rebase_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "temporary_folder.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

const std::string commit_id(40, 'e');
const Abbreviate shorten = [](const std::string& id) { return id.substr(0, 7); };

TEST(RebaseState, AStateFileIsNamedAsGitsStatusNamesIt) {
  struct Case {
    std::string content;
    std::optional<std::string> name;
  };
  const std::vector<Case> cases = {
      {"refs/heads/feature\n", "feature"},
      {"refs/heads/team/topic", "team/topic"},
      {"refs/remotes/origin/main\n", "refs/remotes/origin/main"},
      {commit_id + "\n", "eeeeeee"},
      {std::string(64, 'a'), "aaaaaaa"},
      {"detached HEAD\n", std::nullopt},
      {" \n", std::nullopt},
      {"", std::nullopt},
      // Not a full id: kept as written, never looked up.
      {"abc123", "abc123"},
  };
  for (const Case& c : cases) EXPECT_EQ(rebase_state_name(c.content, shorten), c.name) << c.content;
}

TEST(RebaseState, EachFileFallsBackToTheOtherStateFolder) {
  test::TemporaryFolder folder;
  const fs::path git_directory = folder.path();
  const auto write = [&](const std::string& path, const std::string& text) {
    fs::create_directories((git_directory / path).parent_path());
    std::ofstream(git_directory / path) << text;
  };

  EXPECT_EQ(read_rebase_names(git_directory, shorten).branch, std::nullopt);
  write("rebase-apply/head-name", "refs/heads/applied\n");
  write("rebase-apply/onto", commit_id + "\n");
  RebaseNames names = read_rebase_names(git_directory, shorten);
  EXPECT_EQ(names.branch, "applied");
  EXPECT_EQ(names.onto, "eeeeeee");

  write("rebase-merge/head-name", "refs/heads/merged\n");
  write("rebase-merge/onto", "\n");
  names = read_rebase_names(git_directory, shorten);
  EXPECT_EQ(names.branch, "merged");
  EXPECT_EQ(names.onto, "eeeeeee");
}

}  // namespace
}  // namespace pelmor::git
