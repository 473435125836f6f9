/*
 * Signs a package with a minisign key pair made for the test and checks when verify_update_package
 * accepts it. Three things must agree: the signature with the package bytes, the signing key with
 * the build's key, and any version named in the trusted comment with the version offered. The
 * fixture's verify method runs the good path with chosen signing options, while the refusal test
 * calls the function directly to spoil one argument at a time.
 */
#include "update/package_verification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minisign_fixture.h"

namespace pelmor::update {
namespace {

using test::encode_base64;
using test::MinisignKeys;

class PackageVerification : public ::testing::Test {
 protected:
  // Signs afresh on each call. The signature is wrapped in Base64 as a whole, the form the
  // function under test expects.
  std::expected<void, std::string> verify(const std::vector<std::string>& sign_options, std::string_view offered) {
    return verify_update_package(package, encode_base64(keys.sign(package, sign_options)), keys.public_key_base64(),
                                 offered);
  }

  MinisignKeys keys;
  const std::string package = std::string(5000, 'p') + "the end";
};

TEST_F(PackageVerification, AcceptsBothFormsSignedByTheBuildsKey) {
  EXPECT_TRUE(verify({}, "1.0.0").has_value());
  // The -l option makes minisign write its legacy signature, over the file itself and not over a
  // hash of it.
  EXPECT_TRUE(verify({"-l"}, "1.0.0").has_value());
  // The build's key is the whole public key file in Base64: its comment line, then the key's 56
  // characters. The comment names the key's id without leading zeros, so its length varies.
  const std::string file = keys.public_key_file();
  EXPECT_TRUE(file.starts_with("untrusted comment: ")) << file;
  const std::size_t line_end = file.find('\n');
  ASSERT_NE(line_end, std::string::npos) << file;
  // A minisign public key is 2 bytes of algorithm, 8 of key id and 32 of key; these 42 bytes take
  // 56 characters in Base64. Searching for either line-end character keeps a carriage return out
  // of the count.
  EXPECT_EQ(file.substr(line_end + 1).find_first_of("\r\n"), 56u) << file;
}

TEST_F(PackageVerification, TheSignedVersionMustBeTheOfferedOne) {
  struct Case {
    std::string trusted_comment;
    std::string offered;
    bool accepted;
  };
  // The version is looked for among tab-separated fields, and a leading v is ignored. A version
  // field that cannot be parsed is refused, not treated as missing, whereas "release 1.0.0" is no
  // version field and so restricts nothing.
  const std::vector<Case> cases = {
      {"version:1.0.0", "1.0.0", true},
      {"timestamp:1\tfile:p.AppImage\tversion:1.0.0", "1.0.0", true},
      {"version:v1.0.0", "1.0.0", true},
      {"version:1.0.0", "1.0.1", false},
      {"version:1.0.0\tfile:p", "1.0.0-beta.1", false},
      {"version:not-a-version", "1.0.0", false},
      {"timestamp:1\tfile:p\thashed", "7.7.7", true},  // names no version: accepted as before
      {"release 1.0.0", "2.0.0", true},
  };
  for (const auto& c : cases) {
    const auto verified = verify({"-t", c.trusted_comment}, c.offered);
    EXPECT_EQ(verified.has_value(), c.accepted) << c.trusted_comment << " / " << c.offered;
  }
  EXPECT_EQ(
      verify({"-t", "version:1.0.0"}, "1.0.1"),
      std::unexpected(std::string("The update package was signed for version 1.0.0, but the feed offers 1.0.1.")));
}

TEST_F(PackageVerification, RefusesWithoutAUsableKeyOrSignature) {
  const std::string signature = encode_base64(keys.sign(package));
  const MinisignKeys other;
  // Each row spoils one input and leaves the others good. "sig" fails as Base64 because its length
  // is not a multiple of four.
  const std::vector<std::pair<std::expected<void, std::string>, std::string>> cases = {
      {verify_update_package(package, signature, "", "1.0.0"),
       "This build has no updater public key, so no update can be verified."},
      {verify_update_package(package, signature, "not base64", "1.0.0"), "The updater public key is not Base64."},
      {verify_update_package(package, "sig", keys.public_key_base64(), "1.0.0"),
       "The update's signature is not Base64."},
      {verify_update_package(package, signature, other.public_key_base64(), "1.0.0"),
       "The signature was made with key "},
      {verify_update_package(package + "x", signature, keys.public_key_base64(), "1.0.0"),
       "The signature does not match the file."},
  };
  for (const auto& [verified, failure] : cases) {
    ASSERT_FALSE(verified.has_value()) << failure;
    // Only the start is compared, since the message about the wrong key goes on after the text in
    // the table.
    EXPECT_TRUE(verified.error().starts_with(failure)) << verified.error();
  }
}

}  // namespace
}  // namespace pelmor::update
