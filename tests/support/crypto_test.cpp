#include "crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmor::support {
namespace {

TEST(Crypto, Md5AndBase64GiveTheStandardTestVectors) {
  EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5_hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
  const struct {
    std::string bytes;
    std::string encoded;
  } table[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\0\xff", 2), "AP8="}};
  for (const auto& c : table) EXPECT_EQ(base64_encode(c.bytes), c.encoded) << c.encoded;
}

}  // namespace
}  // namespace pelmor::support
