#include "webview/recent_group_names.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pelmor::webview {
namespace {

std::vector<std::string> names_of(gchar** array) {
  std::vector<std::string> names;
  for (; *array != nullptr; ++array) names.emplace_back(*array);
  return names;
}

// The toolkit reads the array's first byte to tell whether there are groups. Names of every length
// up to a few hundred bytes, many of each kept at once, put the text at addresses of every
// alignment the allocator gives, some ending in a zero byte; none may make the groups vanish.
TEST(RecentGroupNames, TheToolkitAlwaysSeesTheGroupsAndReadsThemBack) {
  std::vector<std::unique_ptr<RecentGroupNames>> kept;
  for (std::size_t length = 0; length < 300; ++length) {
    const std::vector<std::string> names = {std::string(length, 'g'), "pelmor"};
    for (int i = 0; i < 64; ++i) {
      kept.push_back(std::make_unique<RecentGroupNames>(names));
      gchar** array = kept.back()->array();
      ASSERT_NE(reinterpret_cast<const char*>(array)[0], '\0') << "length " << length << ", allocation " << i;
      ASSERT_EQ(names_of(array), names);
    }
  }
}

TEST(RecentGroupNames, NoNamesIsAnEmptyArray) {
  RecentGroupNames none({});
  EXPECT_EQ(none.array()[0], nullptr);
}

}  // namespace
}  // namespace pelmor::webview
