/*
 * Compares the upstream found in process for each local branch with the one git prints, over a
 * single configuration holding many shapes of branch settings. Both readers fill a map from full
 * branch reference to full upstream reference, so one comparison covers the whole repository. The
 * configuration and the branches have to be in place before either reader runs. A second test maps
 * single references through refspecs and needs no repository settings.
 */
#include "git/inprocess/branch_upstreams.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "git/inprocess/reference_listing.h"
#include "library_test_support.h"

namespace pelmor::git {
namespace {

using Upstreams = std::map<std::string, std::string>;  // branch reference to its upstream's, "" for none

class BranchUpstreams : public test::LibraryTest {
 public:
  // Git's own answer for every local branch.
  Upstreams through_git() {
    Upstreams upstreams;
    // A NUL cannot occur in a reference name, so splitting each line at its first NUL is exact.
    const std::string listed = git({"for-each-ref", "--format=%(refname)%00%(upstream)", "refs/heads/"});
    // Relies on for-each-ref ending each record with a newline: end + 1 is then the start of the
    // next record or, after the last one, the size of the text.
    for (std::size_t start = 0; start < listed.size();) {
      const std::size_t end = listed.find('\n', start);
      const std::string line = listed.substr(start, end - start);
      const std::size_t nul = line.find('\0');
      // Without an upstream the NUL is the line's last character, so the second substr starts at
      // the line's size and gives "".
      upstreams[line.substr(0, nul)] = line.substr(nul + 1);
      start = end + 1;
    }
    return upstreams;
  }

  Upstreams in_process() {
    Upstreams upstreams;
    auto repository = inprocess::discover_repository(repo.string());
    EXPECT_TRUE(repository);
    if (!repository) return upstreams;
    auto settings = inprocess::read_upstream_settings(**repository);
    EXPECT_TRUE(settings) << (settings ? "" : settings.error().message);
    auto references = inprocess::list_references(**repository);
    if (!settings || !references) return upstreams;
    for (const auto& reference : *references) {
      // Git's side is limited by the refs/heads/ pattern; this keeps the two maps over the same
      // references.
      if (!reference.starts_with(inprocess::local_branch_prefix)) continue;
      const auto upstream = inprocess::branch_upstream(**repository, *settings, reference.name);
      upstreams[reference.name] = upstream ? upstream->reference : "";
    }
    return upstreams;
  }
};

// Each shape a branch's settings take, from the configuration as a user or a clone writes it.
TEST_F(BranchUpstreams, ResolveAsGitDoes) {
  write("a.txt", "base\n");
  commit_all("base");
  // Set in the user's configuration and again in the repository's: the remote read last counts,
  // the merge value read first.
  std::ofstream(fixture.home() / ".gitconfig", std::ios::app)
      << "[branch \"layered\"]\n\tremote = mirror\n\tmerge = refs/heads/from-global\n";
  // By the rule above, "two-values" takes origin and refs/heads/first, so its upstream is
  // refs/remotes/origin/first. "exact" and "middle" each match two of mirror's refspecs, the
  // general one and a narrower one, so they pin which of them counts.
  std::ofstream(repo / ".git" / "config", std::ios::app) << R"([remote "origin"]
	url = /nowhere/origin.git
	fetch = +refs/heads/*:refs/remotes/origin/*
	fetch = ^refs/heads/secret
[remote "mirror"]
	url = /nowhere/mirror.git
	fetch = +refs/heads/*:refs/remotes/copies/*
	fetch = refs/heads/trunk:refs/remotes/mirror/main-line
	fetch = +refs/heads/*-wip:refs/remotes/mirror/wip/*
[remote "fetchless"]
	url = /nowhere/fetchless.git
[branch "plain"]
	remote = origin
	merge = refs/heads/plain
[branch "feature/a.b"]
	remote = origin
	merge = refs/heads/feature/a.b
[branch "short-merge"]
	remote = origin
	merge = main
[branch "hidden"]
	remote = origin
	merge = refs/heads/secret
[branch "renamed"]
	remote = mirror
	merge = refs/heads/other
[branch "exact"]
	remote = mirror
	merge = refs/heads/trunk
[branch "middle"]
	remote = mirror
	merge = refs/heads/topic-wip
[branch "no-refspec"]
	remote = fetchless
	merge = refs/heads/main
[branch "unknown-remote"]
	remote = ghost
	merge = refs/heads/main
[branch "local"]
	remote = .
	merge = refs/heads/main
[branch "local-short"]
	remote = .
	merge = main
[branch "local-gone"]
	remote = .
	merge = refs/heads/gone
[branch "remote-only"]
	remote = origin
[branch "merge-only"]
	merge = refs/heads/main
[branch "two-values"]
	remote = mirror
	merge = refs/heads/first
	remote = origin
	merge = refs/heads/second
[Branch "upper-keys"]
	REMOTE = origin
	Merge = refs/heads/upper
[branch "Case"]
	remote = origin
	merge = refs/heads/Case
[branch "layered"]
	remote = origin
	merge = refs/heads/from-local
)";
  // "Case" and "case" differ only in the case of a letter and only the first has a section, so
  // section names must be matched exactly.
  for (const char* branch :
       {"plain",      "feature/a.b",    "short-merge", "hidden",      "renamed",      "exact",       "middle",
        "no-refspec", "unknown-remote", "local",       "local-short", "local-gone",   "remote-only", "merge-only",
        "two-values", "upper-keys",     "Case",        "case",        "unconfigured", "layered"}) {
    git({"branch", branch});
  }
  const Upstreams expected = through_git();
  // The shapes above name upstreams of every kind, and none for the rest.
  ASSERT_EQ(expected.at("refs/heads/plain"), "refs/remotes/origin/plain");
  // The remote "." is the repository itself, so the merge value is the upstream and no refspec is
  // applied.
  ASSERT_EQ(expected.at("refs/heads/local"), "refs/heads/main");
  // This remote has a url but no fetch line, so nothing maps the merge value to a tracking
  // reference.
  ASSERT_EQ(expected.at("refs/heads/no-refspec"), "");
  ASSERT_EQ(expected.at("refs/heads/layered"), "refs/remotes/origin/from-global");
  EXPECT_EQ(in_process(), expected);
}

TEST_F(BranchUpstreams, RefspecsMapAsGitMapsThem) {
  struct Case {
    std::string refspec;
    std::string reference;
    std::optional<std::string> mapped;
  };
  const std::vector<Case> cases = {
      {"+refs/heads/*:refs/remotes/origin/*", "refs/heads/a/b", "refs/remotes/origin/a/b"},
      {"refs/heads/*:refs/remotes/origin/*", "refs/tags/v1", std::nullopt},
      {"refs/heads/main:refs/remotes/origin/trunk", "refs/heads/main", "refs/remotes/origin/trunk"},
      {"refs/heads/main:refs/remotes/origin/trunk", "refs/heads/mainline", std::nullopt},
      {"refs/heads/*-wip:refs/wip/*", "refs/heads/x-wip", "refs/wip/x"},
      {"refs/heads/*-wip:refs/wip/*", "refs/heads/-wip", "refs/wip/"},
      {"refs/heads/*", "refs/heads/main", std::nullopt},
      {"refs/heads/*:", "refs/heads/main", std::nullopt},
      {"^refs/heads/main", "refs/heads/main", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inprocess::mapped_by_refspec(c.refspec, c.reference), c.mapped) << c.refspec << " " << c.reference;
  }
}

}  // namespace
}  // namespace pelmor::git
