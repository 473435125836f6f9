#include "unicode_case.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmor::support {
namespace {

TEST(UnicodeCase, LowersByUnicodeAndLeavesTextThatIsNotUtf8ToAsciiRules) {
  const struct {
    std::string text;
    std::string lowered;
  } table[] = {
      {"", ""},
      {"Ada@Example.COM", "ada@example.com"},
      {"\xC3\x89MILE \xC3\x96ZT\xC3\x9CRK", "\xC3\xA9mile \xC3\xB6zt\xC3\xBCrk"},                // ÉMILE ÖZTÜRK
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1"},  // ΣΟΦΙΑ
      // A Latin-1 byte among ASCII letters: only the ASCII letters change, the byte stays as it was.
      {std::string("CAF\xC9 Bar"), std::string("caf\xC9 bar")},
      {std::string("A\xC3\x28Z", 4), std::string("a\xC3\x28z", 4)},
  };
  for (const auto& c : table) EXPECT_EQ(unicode_lower_case(c.text), c.lowered) << c.text;
}

}  // namespace
}  // namespace pelmor::support
