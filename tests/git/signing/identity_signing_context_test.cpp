#include "git/signing/identity_signing_context.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "cli_test_support.h"
#include "git_fixture.h"
#include "signing_fixtures.h"

namespace pelmor::git::signing {
namespace {

namespace fs = std::filesystem;
using git::IdentityScope;

class IdentitySigningContext : public test::SigningContextTest {};

constexpr auto local = IdentityScope::local;
constexpr auto global = IdentityScope::global;

TEST_F(IdentitySigningContext, AnswersTheFormatInEffectPerScopeAsTheConfigurationStands) {
  EXPECT_EQ(format(local), "openpgp");
  EXPECT_EQ(format(global, std::nullopt, false, ""), "openpgp");
  set_global("gpg.format", "ssh");
  EXPECT_EQ(format(local), "ssh");
  EXPECT_EQ(format(global), "ssh");
  set_local("gpg.format", "x509");
  EXPECT_EQ(format(local), "x509");
  EXPECT_EQ(format(global), "ssh");
  EXPECT_EQ(format(local, "   "), "x509") << "a blank format is no pending change";
}

TEST_F(IdentitySigningContext, APendingChangeTakesThePlaceOfTheScopeFilesOwnValues) {
  EXPECT_EQ(format(local, " ssh "), "ssh");
  set_local("gpg.format", "ssh");
  EXPECT_EQ(format(local, std::nullopt, true), "openpgp");
  set_global("gpg.format", "x509");
  EXPECT_EQ(format(local, std::nullopt, true), "x509");
  EXPECT_EQ(format(local, "openpgp", true), "x509") << "a clear with a format is a removal";
  EXPECT_EQ(format(global, "ssh"), "ssh");
  EXPECT_EQ(format(global, std::nullopt, true), "openpgp") << "the local value is outside the global scope";
  EXPECT_EQ(format(local, "openpgp"), "openpgp");

  // Set twice in the file: the requested value stands in for the last; a removal drops both.
  fixture.git(repo, {"config", "--unset-all", "--global", "gpg.format"});
  append_local("[gpg]\n\tformat = x509\n");
  EXPECT_EQ(format(local), "x509");
  EXPECT_EQ(format(local, "openpgp"), "openpgp");
  EXPECT_EQ(format(local, std::nullopt, true), "openpgp");
}

TEST_F(IdentitySigningContext, APendingValueSitsAtTheEndOfTheLastGpgSectionSoThatLaterValuesStillWin) {
  const fs::path included = fixture.root() / "included.config";
  std::ofstream(included) << "[gpg]\n\tformat = x509\n";
  append_local("[gpg]\n\tprogram = gpg2\n[include]\n\tpath = " + included.string() + "\n");
  EXPECT_EQ(format(local, "ssh"), "x509") << "the include after [gpg] is read after the new value";

  fixture.git(repo, {"config", "--remove-section", "gpg"});
  append_local("[gpg]\n\tprogram = gpg2\n");
  EXPECT_EQ(format(local, "ssh"), "ssh") << "a [gpg] after the include is read after it";

  // A worktree's own value is read after the repository's.
  fixture.git(repo, {"config", "extensions.worktreeConfig", "true"});
  fixture.git(repo, {"config", "--worktree", "gpg.format", "openpgp"});
  EXPECT_EQ(format(local, "ssh"), "openpgp");
}

TEST_F(IdentitySigningContext, TheGlobalTargetIsTheLastGlobalFileThatExists) {
  {
    const test::ScopedVariable no_file("GIT_CONFIG_GLOBAL", (fixture.root() / "missing.gitconfig").string());
    EXPECT_EQ(format(global, "ssh", false, ""), "ssh");
  }
  // Without GIT_CONFIG_GLOBAL git reads the XDG file, then ~/.gitconfig, the one that is written.
  const test::ScopedVariable default_files("GIT_CONFIG_GLOBAL", std::nullopt);
  fs::create_directories(fixture.home() / ".config" / "git");
  std::ofstream(fixture.home() / ".config" / "git" / "config") << "[gpg]\n\tformat = x509\n";
  std::ofstream(fixture.home() / ".gitconfig") << "[gpg]\n\tformat = ssh\n";
  EXPECT_EQ(format(global), "ssh");
  EXPECT_EQ(format(global, std::nullopt, true), "x509") << "the XDG file's value is not the one removed";
  fs::remove(fixture.home() / ".gitconfig");
  EXPECT_EQ(format(global, std::nullopt, true), "openpgp");
}

}  // namespace
}  // namespace pelmor::git::signing
