#include "git/record_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace pelmor::git {
namespace {

TEST(RecordFields, ObjectIdsAreFullLowercaseHexOfEitherHash) {
  const std::string sha1(40, 'a');
  const std::string sha256 = std::string(63, '0') + "f";
  struct Case {
    std::string_view text;
    bool id;
  };
  for (const Case& c :
       {Case{sha1, true}, Case{sha256, true}, Case{"0123456789abcdef0123456789abcdef01234567", true},
        Case{std::string_view(sha1).substr(1), false}, Case{sha1 + "a", false},
        Case{"0123456789ABCDEF0123456789abcdef01234567", false},
        Case{"0123456789abcdeg0123456789abcdef01234567", false}, Case{"HEAD missing", false}, Case{"", false}}) {
    EXPECT_EQ(is_object_id(c.text), c.id) << c.text;
  }
}

}  // namespace
}  // namespace pelmor::git
