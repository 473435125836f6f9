/*
 * Checks the hashes, encodings, random bytes, AES-256-GCM sealing and signature check against
 * known answers, and that malformed input is refused. The decoders must accept exactly one
 * spelling for given bytes, so their tables hold near misses beside valid text. The sealing test
 * compares with a published vector, then changes one input at a time and expects the opening to
 * fail. The helpers hex and from_hex turn bytes into readable digits and back.
 */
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
    // Without the cast, a char of 0xFF may be -1 and would index before the table; with it the two
    // digits are 15 and 15, "ff".
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 0x0F];
  }
  return out;
}

TEST(Crypto, Md5AndBase64GiveTheStandardTestVectors) {
  EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(hex_lower(md5("")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5_hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
  // The last entry gives its length, as a plain literal would end at the zero byte.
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
  // A small byte keeps its leading zero, and one above 0x7F must not be widened with its sign.
  EXPECT_EQ(hex_lower(std::string("\0\x7f\xff", 3)), "007fff");
}

TEST(Crypto, Base64DecodesOnlyThePaddedStandardForm) {
  // "Zg==" carries twelve bits for one byte: 011001 from Z and 100000 from g give 01100110, "f",
  // with four zero bits over. "Zh==" differs only in those spare bits, which now read 0001, so
  // accepting it would give "f" two spellings.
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

TEST(Crypto, Base64UrlIsTheUnpaddedUrlSafeForm) {
  EXPECT_EQ(base64url_encode(""), "");
  EXPECT_EQ(base64url_encode("f"), "Zg");
  EXPECT_EQ(base64url_encode("fo"), "Zm8");
  EXPECT_EQ(base64url_encode("\xfb\xff\xbf"), "-_-_");
  // The length shows how much is coded: two letters hold one byte and four spare bits, three hold
  // two bytes and two spare bits. "Zm8" leaves 00 over and is taken; "Zm9" leaves 01 and is
  // refused.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"", ""},
      {"Zg", "f"},
      {"Zm8", "fo"},
      {"Zm9v", "foo"},
      {"-_-_", "\xfb\xff\xbf"},
      {"Zh", std::nullopt},    // bits left over that are not zero: a second spelling of "f"
      {"Zm9", std::nullopt},   // the same for two bytes
      {"Z", std::nullopt},     // a letter alone is less than a byte
      {"Zg==", std::nullopt},  // padded
      {"+/+/", std::nullopt},  // the standard alphabet
      {"Zm 9", std::nullopt},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(decode_base64url(text), bytes) << text;
  const std::string all_bytes = [] {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
  }();
  // The slices are 3 to 7 bytes long, so every remainder by three occurs. Length 0 takes bytes 250
  // to 252 and length 4 takes 246 to 252, within the 256 available.
  for (std::size_t length = 0; length < 5; ++length) {
    const std::string bytes = all_bytes.substr(250 - length, length + 3);
    EXPECT_EQ(decode_base64url(base64url_encode(bytes)), bytes);
  }
}

TEST(Crypto, RandomBytesHaveTheLengthAskedAndDiffer) {
  const auto first = random_bytes(32);
  const auto second = random_bytes(32);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 32U);
  // Two honest draws of 32 bytes coincide with a chance of one in 2^256, so this does not fail by
  // accident.
  EXPECT_NE(*first, *second);
  // Asking for no bytes succeeds with an empty string, which differs from the empty optional of a
  // failure.
  EXPECT_EQ(random_bytes(0), std::string());
}

std::string from_hex(std::string_view digits) {
  std::string bytes;
  // Comparing `at + 1` with the size avoids subtracting from an unsigned zero on empty text. An
  // odd last digit is dropped, and std::stoi throws on a pair that starts with no hex digit.
  for (std::size_t at = 0; at + 1 < digits.size(); at += 2) {
    bytes += static_cast<char>(std::stoi(std::string(digits.substr(at, 2)), nullptr, 16));
  }
  return bytes;
}

// Test case 16 of the published GCM test vectors: a 256-bit key, a 96-bit nonce and associated data.
TEST(Crypto, Aes256GcmSealsTheStandardVectorAndOpensOnlyWhatItSealed) {
  const std::string key = from_hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
  const std::string nonce = from_hex("cafebabefacedbaddecaf888");
  const std::string plaintext = from_hex(
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de6"
      "57ba637b39");
  const std::string associated = from_hex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
  const auto sealed = aes_256_gcm_seal(key, nonce, plaintext, associated);
  ASSERT_TRUE(sealed);
  // The result is the ciphertext, as long as the 60-byte plaintext, followed by the 16-byte tag in
  // the last literal.
  EXPECT_EQ(hex(*sealed),
            "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393"
            "ba7a0abcc9f662"
            "76fc6ece0f4e1768cddf8853bb2d551b");
  EXPECT_EQ(aes_256_gcm_open(key, nonce, *sealed, associated), plaintext);

  // One bit of the ciphertext, the associated data and the key are each altered alone, so each
  // refusal has a single cause.
  std::string flipped = *sealed;
  flipped[3] = static_cast<char>(flipped[3] ^ 1);
  std::string other_key = key;
  other_key[0] = 'x';
  EXPECT_EQ(aes_256_gcm_open(key, nonce, flipped, associated), std::nullopt);
  EXPECT_EQ(aes_256_gcm_open(key, nonce, *sealed, "other"), std::nullopt);
  EXPECT_EQ(aes_256_gcm_open(other_key, nonce, *sealed, associated), std::nullopt);
  // Fifteen bytes cannot hold even the tag, so this must be refused before any ciphertext length
  // is worked out from it.
  EXPECT_EQ(aes_256_gcm_open(key, nonce, sealed->substr(0, 15), associated), std::nullopt);

  // Sealing nothing still yields a tag. Opening it gives an empty string, which callers must tell
  // apart from the nullopt of a refusal.
  const auto empty = aes_256_gcm_seal(key, nonce, "", "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), aes_256_gcm_tag_size);
  EXPECT_EQ(aes_256_gcm_open(key, nonce, *empty, ""), "");
  // A key of 31 bytes and a nonce of 11 are refused, not padded.
  EXPECT_EQ(aes_256_gcm_seal(key.substr(1), nonce, "p", ""), std::nullopt);
  EXPECT_EQ(aes_256_gcm_seal(key, nonce.substr(1), "p", ""), std::nullopt);
}

TEST(Crypto, Blake2b512OfAKnownText) {
  EXPECT_EQ(hex(blake2b_512("abc")),
            "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
            "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
}

TEST(Crypto, Ed25519RefusesKeysAndSignaturesOfTheWrongSize) {
  EXPECT_FALSE(ed25519_signature_matches(std::string(31, 'k'), "m", std::string(64, 's')));
  EXPECT_FALSE(ed25519_signature_matches(std::string(32, 'k'), "m", std::string(63, 's')));
  // Here both sizes are right, 32 and 64 bytes, and the answer is still false: passing the size
  // check is not enough to match.
  EXPECT_FALSE(ed25519_signature_matches(std::string(32, 'k'), "m", std::string(64, 's')));
}

}  // namespace
}  // namespace pelmor::support
