/*
 * Checks how tags are created and deleted through real git runs. Names, messages and targets are
 * trimmed first, and unacceptable values are refused before a tag command runs. Results are
 * compared as the success message or the error text, then confirmed by asking git what the
 * reference holds.
 */
#include "git/cli/tag_edit.h"

#include <gtest/gtest.h>

#include <string>

#include "cli_test_support.h"
#include "ref_test_support.h"
#include "support/white_space.h"

namespace pelmor::git {
namespace {

using test::message_or_error;

class TagEdit : public test::RefTest {
 protected:
  std::string r() const { return repo.string(); }
  // A lightweight tag points straight at the commit and gives "commit"; an annotated one has an
  // object of its own and gives "tag". Git's newline is kept, so expected values carry it too.
  std::string type_of(const std::string& tag) { return git({"cat-file", "-t", "refs/tags/" + tag}); }
};

TEST_F(TagEdit, AMessageOfBlanksMakesALightweightTag) {
  const struct {
    std::string name;
    std::optional<std::string> message;
    std::string expected;
    std::string type;
  } cases[] = {
      {"v1", "   ", "Created tag 'v1'", "commit\n"},
      {" v2 ", std::nullopt, "Created tag 'v2'", "commit\n"},
      {"v3", " Release three ", "Created annotated tag 'v3'", "tag\n"},
      {"v4", "-f looks like an option", "Created annotated tag 'v4'", "tag\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message_or_error(create_tag({.repo_path = r(), .tag_name = c.name, .message = c.message})), c.expected);
    // The reference exists under the trimmed name: " v2 " is looked up as refs/tags/v2.
    EXPECT_EQ(type_of(std::string(support::trim_white_space(c.name))), c.type) << c.name;
  }
  EXPECT_EQ(git({"tag", "-l", "--format=%(contents:subject)", "v3"}), "Release three\n");
}

TEST_F(TagEdit, TargetsAreCheckedAndPlacedLast) {
  const std::string first = git({"rev-parse", "HEAD"});
  write("a.txt", "second\n");
  fixture.commit_all(repo, "second");
  // Installed after the setup commits, so the log shows what the refused calls ran.
  const test::LoggingGit logging(fixture.root() / "stub");
  EXPECT_EQ(message_or_error(create_tag({.repo_path = r(), .tag_name = "v1", .target = "-f"})),
            "Invalid input: Tag target cannot start with '-'");
  EXPECT_EQ(message_or_error(create_tag({.repo_path = r(), .tag_name = "v1", .target = "HEAD\x01"})),
            "Invalid input: Tag target contains invalid control characters");
  EXPECT_EQ(logging.calls().find("tag "), std::string::npos) << logging.calls();
  EXPECT_EQ(message_or_error(create_tag({.repo_path = r(), .tag_name = "old", .target = " HEAD~1 "})),
            "Created tag 'old'");
  EXPECT_EQ(git({"rev-parse", "old"}), first);
  // A blank target counts as none given rather than as an error.
  EXPECT_EQ(message_or_error(create_tag({.repo_path = r(), .tag_name = "here", .target = "  "})), "Created tag 'here'");
}

TEST_F(TagEdit, DeleteChecksTheNameFirst) {
  git({"tag", "v1"});
  EXPECT_EQ(message_or_error(delete_tag({.repo_path = r(), .tag_name = "-d"})),
            "Invalid input: Tag name cannot start with '-'");
  EXPECT_EQ(message_or_error(delete_tag({.repo_path = r(), .tag_name = " v1 "})), "Deleted tag 'v1'");
  EXPECT_EQ(refs(repo, "refs/tags"), "");
  // The tag is gone by now, so a repeated delete is a failure and not a silent success.
  EXPECT_FALSE(delete_tag({.repo_path = r(), .tag_name = "v1"}));
}

}  // namespace
}  // namespace pelmor::git
