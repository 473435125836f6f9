#include "crypto.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelmor::support {
namespace {

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 0x0F];
  }
  return out;
}

TEST(Crypto, Md5AndBase64GiveTheStandardTestVectors) {
  EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(hex_lower(md5("")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5_hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
  const struct {
    std::string bytes;
    std::string encoded;
  } table[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\0\xff", 2), "AP8="}};
  for (const auto& c : table) EXPECT_EQ(base64_encode(c.bytes), c.encoded) << c.encoded;
}

TEST(Crypto, Sha256AndHmacGiveTheStandardTestVectors) {
  EXPECT_EQ(hex_lower(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex_lower(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // RFC 4231, test cases 2 and 6 (a key longer than the block is hashed first).
  EXPECT_EQ(hex_lower(hmac_sha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(hex_lower(hmac_sha256(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
  EXPECT_EQ(hex_lower(std::string("\0\x7f\xff", 3)), "007fff");
}

TEST(Crypto, Base64DecodesOnlyThePaddedStandardForm) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"+/+/", "\xfb\xff\xbf"},
      {"Zg", std::nullopt},        // unpadded
      {"Zg=", std::nullopt},       // not a multiple of four
      {"Zh==", std::nullopt},      // padding bits that are not zero: a second spelling of "f"
      {"Z===", std::nullopt},      // three padding characters
      {"Zg==Zm9v", std::nullopt},  // padding before the end
      {"Zm9v\n", std::nullopt},    // a line break
      {"Zm-_", std::nullopt},      // the URL-safe alphabet
  };
  for (const auto& [text, bytes] : cases) {
    EXPECT_EQ(decode_base64(text), bytes) << text;
  }
}

TEST(Crypto, Blake2b512OfAKnownText) {
  EXPECT_EQ(hex(blake2b_512("abc")),
            "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
            "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
}

TEST(Crypto, Ed25519RefusesKeysAndSignaturesOfTheWrongSize) {
  EXPECT_FALSE(ed25519_signature_matches(std::string(31, 'k'), "m", std::string(64, 's')));
  EXPECT_FALSE(ed25519_signature_matches(std::string(32, 'k'), "m", std::string(63, 's')));
  EXPECT_FALSE(ed25519_signature_matches(std::string(32, 'k'), "m", std::string(64, 's')));
}

}  // namespace
}  // namespace pelmor::support
