#include "git/inprocess/version_order.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmor::git::inprocess {
namespace {

struct Case {
  std::string left;
  std::string right;
  std::strong_ordering order;
};

TEST(InProcessVersionOrder, ComparesDigitRunsAsNumbersAndEverythingElseAsBytes) {
  using std::strong_ordering;
  const Case cases[] = {
      {"1.10", "1.9", strong_ordering::greater},
      {"1.9", "1.2", strong_ordering::greater},
      {"rc-2", "beta-9", strong_ordering::greater},
      {"1.0-rc1", "1.0", strong_ordering::greater},
      {"01", "1", strong_ordering::equal},
      {"v007", "v7", strong_ordering::equal},
      {"1", "v1", strong_ordering::less},   // a digit's byte is below a letter's
      {"V1", "v1", strong_ordering::less},  // case counts
      {"v1.2", "v1.2", strong_ordering::equal},
      {"", "", strong_ordering::equal},
      {"", "0", strong_ordering::less},
      {"99999999999999999999999", "1", strong_ordering::less},  // too large for 64 bits: 0
      {"18446744073709551615", "18446744073709551614", strong_ordering::greater},
      {"v1.\xC3\xA9", "v1.e", strong_ordering::greater},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(version_cmp(c.left, c.right), c.order) << c.left << " vs " << c.right;
    EXPECT_EQ(version_cmp(c.right, c.left), 0 <=> c.order) << c.right << " vs " << c.left;
  }
}

}  // namespace
}  // namespace pelmor::git::inprocess
