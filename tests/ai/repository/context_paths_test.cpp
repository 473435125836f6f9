/*
 * Checks the rules that decide which changed paths may go into the context. One rule knows
 * sensitive names, one matches the user's exclusion patterns, and split_context_paths applies both
 * to each path of a change. Normalising a path first lets a plain pattern catch another spelling
 * of the same file.
 */
#include "ai/repository/context_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmor::ai {
namespace {

TEST(SensitivePath, NamesThatUsuallyHoldSecretsAreKnownInAnyCase) {
  // A backslash separates names like a slash, and a folder such as .ssh marks what lies below it.
  // Endings and names compare without case, so server.KEY counts.
  for (const char* path : {"config/.ENV.local", "deploy\\prod\\secrets.yaml", "home/.ssh/config", "keys/id_rsa.pub",
                           "a/b/server.KEY", "infra/.terraform.lock.hcl", ".pem", ".env", "x/.AWS",
                           "state.tfstate.backup", "ConnectionStrings.json", "a/credentials"}) {
    EXPECT_TRUE(is_sensitive_path(path)) << path;
  }
  // The leading dot matters for ssh and env, and only the last ending counts, so a.pem.txt passes.
  for (const char* path : {"src/key.rs", "docs/env.md", "certs/", "", "ssh/config", "env", "a.pem.txt"}) {
    EXPECT_FALSE(is_sensitive_path(path)) << path;
  }
}

TEST(ExcludedPath, PatternsMatchTheWholePathWithTwoWildcards) {
  struct Case {
    std::string pattern;
    std::string path;
    bool excluded;
  };
  // Patterns are trimmed, Unicode spaces included, and compare with case. Blank ones match
  // nothing, not even the empty path, which "*" does match. For "a*b*c" on "a-b-x-c" the stars
  // take "-" and "-x-"; "a-c-b" fails because no c follows the b.
  const std::vector<Case> cases = {
      {" *.log ", "a/b/c.log", true},
      {"*.LOG", "a/b/c.log", false},
      {"build\\*", "build/out/app", true},
      {"build/*", "build\\out\\app", true},
      {"?.txt", "a.txt", true},
      {"?.txt", "ab.txt", false},
      {"   ", "anything", false},
      {"", "", false},
      {"docs", "docs/readme.md", false},
      {"docs", "docs", true},
      {"a*b*c", "a-b-x-c", true},
      {"a*b*c", "a-c-b", false},
      {"*", "", true},
      {"**", "x/y", true},
      {"src/*.cpp", "src/a/b.cpp", true},
      {"\u3000*.tmp\u00A0", "x.tmp", true},
      // A '*' or '?' in the path is a byte like any other, and the pattern's '*' still spans it.
      {"secret*", "secret*notes.txt", true},
      {"secret*", "secret*", true},
      {"build/*", "build/*/a.o", true},
      {"*.o", "build/*/a.o", true},
      {"*/a.o", "*/a.o", true},
      {"a*b", "a*xb", true},
      {"a*b", "a*x", false},
      {"?", "*", true},
      {"?", "**", false},
      {"a?c", "a?c", true},
      {"a?c", "a*bc", false},
      {"x*y*z", "x*y*z", true},
      {"x*y*z", "x**z", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(excluded_path(c.path, {c.pattern}), c.excluded) << "'" << c.pattern << "' on '" << c.path << "'";
  }
  EXPECT_FALSE(excluded_path("a.log", {}));
  // One matching pattern is enough, wherever it stands in the list.
  EXPECT_TRUE(excluded_path("a.log", {"", "b", "*.log"}));
}

TEST(SplitContextPaths, AChangeWithASensitiveOrExcludedPathOnEitherSideStaysOutWhole) {
  std::vector<ChangedPath> changes = {
      {"R100", {"secrets.yml", "config.yml"}}, {"M", {"src/a.cpp"}}, {"A", {"build.log"}},
      {"C075", {"src/a.cpp", "keys/x.pem"}},   {"D", {"README"}},    {"R090", {"notes.txt", "out.log"}},
  };
  const ContextPaths split = split_context_paths(std::move(changes), {"*.log"});
  // Both lists keep the order of the input. The rename from secrets.yml is held back although its
  // new name is harmless, since its diff would show the old content.
  EXPECT_EQ(split.included, (std::vector<ChangedPath>{{"M", {"src/a.cpp"}}, {"D", {"README"}}}));
  EXPECT_EQ(split.excluded, (std::vector<ChangedPath>{{"R100", {"secrets.yml", "config.yml"}},
                                                      {"A", {"build.log"}},
                                                      {"C075", {"src/a.cpp", "keys/x.pem"}},
                                                      {"R090", {"notes.txt", "out.log"}}}));
}

TEST(NormaliseRepositoryPath, DropsDotsAndEmptyNamesInsideButKeepsALeadingDotOrRoot) {
  // ".." stays as written, because dropping it with the name before it could point elsewhere when
  // that name is a link.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"config/./app.yml", "config/app.yml"},
      {"docs//p", "docs/p"},
      {"a/b/", "a/b"},
      {"./p", "./p"},
      {"/etc/p", "/etc/p"},
      {"//a", "/a"},
      {"a/../b", "a/../b"},
      {"", ""},
      {"plain.txt", "plain.txt"},
  };
  for (const auto& [path, normalised] : cases) EXPECT_EQ(normalise_repository_path(path), normalised) << path;
  // What an exclusion of config/app.yml must catch.
  EXPECT_TRUE(excluded_path(normalise_repository_path("config/./app.yml"), {"config/app.yml"}));
}

}  // namespace
}  // namespace pelmor::ai
