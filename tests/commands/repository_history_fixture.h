#pragma once
// What the tests of the merge, rebase, reset, conflict and history commands share: a repository
// with one commit, a way to make two branches change one file each their own way, and a check that
// payloads refused while their arguments are read start no git.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "command_harness.h"

namespace pelmor::test {

// One command's payload and the text of its refusal.
struct RefusedPayload {
  std::string command;
  nlohmann::json payload;
  std::string text;
};

// The refusal of a payload that lacks a required key.
inline std::string missing_key_refusal(const std::string& command, const std::string& key) {
  return "invalid args `" + key + "` for command `" + command + "`: command " + command + " missing required key " +
         key;
}

class RepositoryHistoryTest : public ::testing::Test {
 protected:
  RepositoryHistoryTest() {
    fixture.write_file(repo, "a.txt", "base\n");
    fixture.commit_all(repo, "base");
  }

  nlohmann::json request(nlohmann::json fields) const {
    fields["repoPath"] = repo.string();
    return fields;
  }
  // topic and main change a.txt each their own way; main checked out.
  void diverge() {
    fixture.git(repo, {"checkout", "--quiet", "-b", "topic"});
    fixture.write_file(repo, "a.txt", "topic\n");
    fixture.commit_all(repo, "topic change");
    fixture.git(repo, {"checkout", "--quiet", "main"});
    fixture.write_file(repo, "a.txt", "main\n");
    fixture.commit_all(repo, "main change");
  }
  // Each payload fails with its text before any git runs or any progress reaches the page.
  void expect_refused_in_decoding(const std::vector<RefusedPayload>& cases) {
    harness.use_logging_git();
    for (const auto& c : cases) {
      const auto answer = harness.call(c.command, c.payload);
      EXPECT_FALSE(answer.ok) << c.command;
      EXPECT_EQ(answer.json, json_quoted(c.text)) << c.payload;
    }
    EXPECT_EQ(harness.git_calls(), "");
    EXPECT_TRUE(harness.frames(1).empty());
  }

  GitFixture fixture;
  ScopedGitEnvironment environment{fixture};
  std::filesystem::path repo = fixture.init_repository();
  CommandHarness harness{fixture};
};

}  // namespace pelmor::test
