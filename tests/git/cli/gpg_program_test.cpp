/*
 * Checks which gpg program is started: first the rule that judges a configured value, then the
 * reading of that value from git's global configuration. A value that the rule turns down gives
 * plain "gpg", not an error.
 */
#include "git/cli/gpg_program.h"

#include <gtest/gtest.h>

#include "cli_test_support.h"
#include "git_fixture.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

TEST(SelectGpgProgram, OnlyABareNameOrAnExistingAbsoluteFileIsRunInsteadOfGpg) {
  test::TemporaryFolder folder;
  const fs::path program = test::write_script(folder.path(), "my-gpg", "exit 0");
  // Blanks and surrounding quotes are removed before the value is judged, so a quoted empty string
  // counts as unset. A relative path, a missing file and a folder are each turned down.
  const struct {
    std::optional<std::string> configured;
    std::string expected;
  } cases[] = {
      {std::nullopt, "gpg"},
      {"", "gpg"},
      {" \"\" ", "gpg"},
      {"gpg2", "gpg2"},
      {" \"gpg2\"\n", "gpg2"},
      {"\"" + program.string() + "\"\n", program.string()},
      {"bin/gpg", "gpg"},
      {(folder.path() / "missing").string(), "gpg"},
      {folder.path().string(), "gpg"},
      {"C:\\gpg\\gpg.exe", "gpg"},
  };
  for (const auto& [configured, expected] : cases) {
    EXPECT_EQ(select_gpg_program(configured), expected) << configured.value_or("(none)");
  }
}

TEST(ConfiguredGpgProgram, ReadsTheGlobalSettingFromTheRepositoryAndFallsBackToGpg) {
  test::GitFixture fixture;
  // The setting is written through the fixture and read by the code under test, so both must see
  // the same global configuration.
  const test::ScopedGitEnvironment environment(fixture);
  const fs::path repo = fixture.init_repository();
  EXPECT_EQ(configured_gpg_program(repo.string()), "gpg");
  const fs::path program = test::write_script(fixture.root() / "bin", "my-gpg", "exit 0");
  fixture.git(repo, {"config", "--global", "gpg.program", program.string()});
  // A repository's own value is not the one this program starts itself.
  fixture.git(repo, {"config", "gpg.program", "local-gpg"});
  EXPECT_EQ(configured_gpg_program(repo.string()), program.string());
  // An empty repository path still finds the global value.
  EXPECT_EQ(configured_gpg_program(""), program.string());
  // The value read from git passes through the same rule as the table above, so a relative path is
  // dropped here too.
  fixture.git(repo, {"config", "--global", "gpg.program", "relative/gpg"});
  EXPECT_EQ(configured_gpg_program(repo.string()), "gpg");
}

}  // namespace
}  // namespace pelmor::git
