#include "git/cli/gpg_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_test_support.h"
#include "git_fixture.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

TEST(GpgProgram, OnlyABareNameOrAnAbsolutePathOfARegularFileIsRun) {
  test::GitFixture fixture;
  const fs::path program = test::write_script(fixture.root() / "bin", "gpg2", "exit 0");
  const fs::path link = fixture.root() / "bin" / "gpg-link";
  fs::create_symlink(program, link);
  struct Case {
    std::optional<std::string> configured;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "gpg"},
      {"", "gpg"},
      {" \t\n", "gpg"},
      {"\"\"", "gpg"},
      {"a/gpg", "gpg"},
      {"bin\\gpg", "gpg"},
      {(fixture.root() / "bin").string(), "gpg"},
      {(fixture.root() / "missing").string(), "gpg"},
      {" gpg2\n", "gpg2"},
      {"\"" + program.string() + "\"\n", program.string()},
      {link.string(), link.string()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(select_gpg_program(c.configured), c.expected) << c.configured.value_or("(none)");
  }
}

TEST(GpgProgram, TheConfiguredProgramIsReadFromTheGlobalFileInTheRepository) {
  test::GitFixture fixture;
  const test::ScopedGitEnvironment environment(fixture);
  const fs::path repository = fixture.init_repository();
  const fs::path program = test::write_script(fixture.root() / "bin", "gpg", "exit 0");
  EXPECT_EQ(configured_gpg_program(repository), "gpg");
  fixture.git(repository, {"config", "--global", "gpg.program", "\"" + program.string() + "\""});
  // The repository's own value is not the global one.
  fixture.git(repository, {"config", "gpg.program", "local-gpg"});
  EXPECT_EQ(configured_gpg_program(repository), program.string());
  EXPECT_EQ(configured_gpg_program(fixture.root() / "gone"), "gpg");
}

}  // namespace
}  // namespace pelmor::git
