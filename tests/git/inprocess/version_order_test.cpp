/*
 * Checks version_cmp in two ways: against a table of pairs with their expected order, and by
 * sorting a list of tag names and comparing it with the order git prints for the same tags.
 */
#include "git/inprocess/version_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "git_fixture.h"
#include "support/text_lines.h"

namespace pelmor::git::inprocess {
namespace {

struct Case {
  std::string left;
  std::string right;
  std::strong_ordering order;
};

TEST(InProcessVersionOrder, ComparesDigitRunsAsNumbersLeadingZerosAsFractionsAndEverythingElseAsBytes) {
  using std::strong_ordering;
  // In "v0.01" against "v0.001" the runs after the dot start with a zero and compare digit by
  // digit as fractions: the second digits, 1 and 0, decide for the left. "v1.010" is above "v1.01"
  // because it goes on where the other ends.
  const Case cases[] = {
      {"1.10", "1.9", strong_ordering::greater},
      {"1.9", "1.2", strong_ordering::greater},
      {"rc-2", "beta-9", strong_ordering::greater},
      {"1.0-rc1", "1.0", strong_ordering::greater},
      {"01", "1", strong_ordering::less},  // leading zeros: a fraction, below the whole numbers
      {"v007", "v7", strong_ordering::less},
      {"v0.01", "v0.001", strong_ordering::greater},
      {"v1.02", "v1.1", strong_ordering::less},
      {"v1.010", "v1.01", strong_ordering::greater},
      {"1", "v1", strong_ordering::less},   // a digit's byte is below a letter's
      {"V1", "v1", strong_ordering::less},  // case counts
      {"v1.2", "v1.2", strong_ordering::equal},
      {"", "", strong_ordering::equal},
      {"", "0", strong_ordering::less},
      {"99999999999999999999999", "1", strong_ordering::greater},  // no bound on a run's length
      {"99999999999999999999999", "99999999999999999999998", strong_ordering::greater},
      {"18446744073709551615", "18446744073709551614", strong_ordering::greater},
      {"v1.\xC3\xA9", "v1.e", strong_ordering::greater},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(version_cmp(c.left, c.right), c.order) << c.left << " vs " << c.right;
    // `0 <=> order` turns less into greater and keeps equal, so each row also checks that swapping
    // the arguments reverses the result.
    EXPECT_EQ(version_cmp(c.right, c.left), 0 <=> c.order) << c.right << " vs " << c.left;
  }
}

// The same names as git's own version sort orders them.
TEST(InProcessVersionOrder, SortsTagNamesAsGitDoes) {
  ::pelmor::test::GitFixture fixture;
  const auto repo = fixture.init_repository();
  // A tag needs an object to point at, so one commit comes first.
  fixture.commit_all(repo, "tagged");
  std::vector<std::string> names = {"v1.10",
                                    "v1.9",
                                    "v1.02",
                                    "v1.2",
                                    "v1.1",
                                    "v007",
                                    "v7",
                                    "v0.01",
                                    "v0.001",
                                    "v1.0-rc1",
                                    "v1.0",
                                    "V1",
                                    "1",
                                    "v99999999999999999999999",
                                    "v99999999999999999999998",
                                    "v1.010",
                                    "v1.01",
                                    "beta-9",
                                    "rc-2",
                                    "v1.00"};
  for (const auto& name : names) fixture.git(repo, {"tag", name});
  std::vector<std::string> wanted;
  // The minus sign asks for the highest version first, the direction the sort below has to match.
  const std::string listed = fixture.git(repo, {"tag", "-l", "--sort=-version:refname"});
  for (const auto line : support::split_lines(listed)) wanted.emplace_back(line);
  // Only a strictly greater left side goes first. Equal names give false both ways, as a sort's
  // comparator must.
  std::ranges::stable_sort(names, [](const std::string& left, const std::string& right) {
    return version_cmp(left, right) == std::strong_ordering::greater;
  });
  EXPECT_EQ(names, wanted);
}

}  // namespace
}  // namespace pelmor::git::inprocess
