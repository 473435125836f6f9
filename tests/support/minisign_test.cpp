/*
 * Checks the signature verifier and the public key reader against keys and signatures that the
 * real minisign tool makes during the test. Bad inputs are derived from good ones: a file's text
 * is split into lines, one line or its decoded bytes are changed, and the lines are joined again.
 * Each test gets a fresh key pair through the fixture, so no key or signature text is fixed in the
 * code.
 */
#include "minisign.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "crypto.h"
#include "minisign_fixture.h"

namespace pelmor::support {
namespace {

using test::encode_base64;
using test::MinisignKeys;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    // Without a further line end, `end` is npos and the length reaches past the text, so substr
    // takes the rest. A final line end adds no empty line: "a\nb\n" gives two lines.
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// The signature file with its decoded signature line changed by `change`.
std::string with_signature_bytes(const std::string& signature, const std::function<void(std::string&)>& change) {
  auto lines = lines_of(signature);
  // The second line carries the signature in Base64. It is dereferenced unchecked, so `signature`
  // must be a well-formed file from the tool.
  auto bytes = *decode_base64(lines[1]);
  change(bytes);
  lines[1] = encode_base64(bytes);
  return joined(lines);
}

class Minisign : public ::testing::Test {
 protected:
  MinisignPublicKey key() const { return *read_minisign_public_key(keys.public_key_file()); }

  MinisignKeys keys;
  const std::string package = "the package's bytes\n";
};

TEST_F(Minisign, BothFormsOfRealSignaturesVerifyAndGiveTheTrustedComment) {
  const auto prehashed = verify_minisign_signature(package, keys.sign(package), key());
  ASSERT_TRUE(prehashed.has_value()) << prehashed.error();
  // With its default comment the tool marks a prehashed signature by this ending; the legacy case
  // below sets its own comment and must get exactly that back.
  EXPECT_TRUE(prehashed->ends_with("\thashed")) << *prehashed;
  const auto legacy = verify_minisign_signature(package, keys.sign(package, {"-l", "-t", "version:1.0.0"}), key());
  ASSERT_TRUE(legacy.has_value()) << legacy.error();
  EXPECT_EQ(*legacy, "version:1.0.0");
  // The bare key line reads as well as the whole file.
  const auto key_line = lines_of(keys.public_key_file())[1];
  EXPECT_TRUE(verify_minisign_signature(package, keys.sign(package), *read_minisign_public_key(key_line)));
}

TEST_F(Minisign, RefusesWhatIsNotThePackageSignedByTheKey) {
  const std::string signature = keys.sign(package);
  const std::string legacy = keys.sign(package, {"-l"});
  const MinisignKeys other_keys;
  auto edited_comment = lines_of(signature);
  // The signature over the package still matches after this; only the global signature, which
  // covers the comment, can show the change.
  edited_comment[2] += "x";
  auto foreign_global = lines_of(signature);
  // A genuine global signature by the same key, but made over another file's signature and
  // comment.
  foreign_global[3] = lines_of(keys.sign("another file"))[3];
  auto unprefixed = lines_of(signature);
  unprefixed[2] = unprefixed[2].substr(std::string_view("trusted comment: ").size());
  std::string flipped = package;
  // Turns the space after "the" into '!', leaving the length as it was, so only the content
  // differs.
  flipped[3] ^= 0x01;

  struct Case {
    std::string name;
    std::string data;
    std::string signature;
    std::string failure;
  };
  // Each case spoils one thing and names the start of the message it must cause, so a refusal for
  // another reason fails the test. Changing byte 1 alters the algorithm but keeps 74 bytes, which
  // lets the input pass the length check; dropping the last byte leaves 73.
  const std::vector<Case> cases = {
      {"a flipped byte, prehashed", flipped, signature, "The signature does not match the file."},
      {"a flipped byte, legacy", flipped, legacy, "The signature does not match the file."},
      {"another key", package, other_keys.sign(package), "The signature was made with key "},
      {"an edited trusted comment", package, joined(edited_comment),
       "The signature's trusted comment does not match its global signature."},
      {"another signature's global signature", package, joined(foreign_global),
       "The signature's trusted comment does not match its global signature."},
      {"no trusted comment prefix", package, joined(unprefixed),
       "The signature's third line is not a trusted comment."},
      {"an unknown algorithm", package, with_signature_bytes(signature, [](std::string& b) { b[1] = 'x'; }),
       "The signature uses an unknown signature algorithm."},
      {"a signature too short", package, with_signature_bytes(signature, [](std::string& b) { b.pop_back(); }),
       "The signature holds 73 bytes; a minisign signature holds 74."},
      {"two lines only", package, joined({lines_of(signature)[0], lines_of(signature)[1]}),
       "The signature does not have the four lines of a minisign signature."},
  };
  for (const auto& c : cases) {
    const auto verified = verify_minisign_signature(c.data, c.signature, key());
    ASSERT_FALSE(verified.has_value()) << c.name;
    EXPECT_TRUE(verified.error().starts_with(c.failure)) << c.name << ": " << verified.error();
  }
}

TEST_F(Minisign, TheKeyIDOfAnotherKeyIsNamedAsMinisignShowsIt) {
  const MinisignKeys other_keys;
  const auto verified = verify_minisign_signature(package, other_keys.sign(package), key());
  ASSERT_FALSE(verified.has_value());
  // minisign's own comment line names the key by the ID that the text shows.
  const std::string comment = lines_of(other_keys.public_key_file())[0];
  const std::string id = comment.substr(comment.rfind(' ') + 1);
  // The text around the ID makes the match cover it whole: an ID that lost its leading digits or
  // gained some would not be found.
  EXPECT_NE(verified.error().find("key " + id + ","), std::string::npos) << verified.error() << " / " << comment;
}

TEST_F(Minisign, RefusesPublicKeysThatAreNotMinisignEd25519Keys) {
  const std::string key_line = lines_of(keys.public_key_file())[1];
  const auto bytes = *decode_base64(key_line);
  // The good key decodes to 42 bytes, so one byte more gives 43 and the first 41 are one too few.
  // Replacing the first two bytes keeps the length at 42, so that case reaches the algorithm
  // check.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "The public key has no key line."},
      {"untrusted comment: only a comment\n", "The public key has no key line."},
      {"not base64!", "The public key's key line is not Base64."},
      {encode_base64(bytes + "x"), "The public key holds 43 bytes; a minisign public key holds 42."},
      {encode_base64(bytes.substr(0, 41)), "The public key holds 41 bytes; a minisign public key holds 42."},
      {encode_base64("Xd" + bytes.substr(2)), "The public key is for an unknown signature algorithm."},
  };
  for (const auto& [text, failure] : cases) {
    const auto read = read_minisign_public_key(text);
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_EQ(read.error(), failure) << text;
  }
}

}  // namespace
}  // namespace pelmor::support
