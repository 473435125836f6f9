#include "git/signing/ssh_key_import.h"

#include <gtest/gtest.h>

#include <fstream>

#include "signing_keys.h"
#include "temporary_folder.h"

namespace pelmor::git::signing {
namespace {

namespace fs = std::filesystem;

class SshKeyImport : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, std::string_view bytes) {
    const fs::path path = folder.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::expected<std::string, std::string> read(const fs::path& path) { return read_public_key(path.string()); }

  // A key of each kind ssh-keygen makes, as its .pub line.
  std::string generated(const std::string& type, const std::string& comment, const std::string& name = {}) {
    const fs::path key = folder.path() / (name.empty() ? "id_" + type : name);
    test::run_tool({"ssh-keygen", "-q", "-t", type, "-N", "", "-C", comment, "-f", key.string()});
    std::ifstream line_of(key.string() + ".pub");
    std::string line;
    std::getline(line_of, line);
    return line;
  }

  test::TemporaryFolder folder;
};

TEST_F(SshKeyImport, AnswersTheCanonicalLineOfEveryKindOfPublicKey) {
  for (const std::string type : {"ed25519", "rsa", "ecdsa"}) {
    const std::string line = generated(type, "ada@laptop");
    EXPECT_EQ(read(folder.path() / ("id_" + type + ".pub")), "key::" + line) << type;
    // The private half is refused by its armour, whatever else the file holds.
    EXPECT_EQ(read(folder.path() / ("id_" + type)), std::unexpected(std::string("PELMOR_ERROR_SSH_KEY_PRIVATE")));
  }
  const std::string line = generated("ed25519", "two words", "second");
  const std::string algorithm = line.substr(0, line.find(' '));
  const std::string blob = line.substr(algorithm.size() + 1, line.find(" two") - algorithm.size() - 1);
  const struct {
    std::string content;
    std::string expected;
  } accepted[] = {
      {"\n\n# my laptop\n  \t" + algorithm + "\t" + blob + "   two words  \r\n", "key::" + line},
      {"# comment\r\n" + algorithm + " " + blob, "key::" + algorithm + " " + blob},
      {algorithm + " " + blob + "\n#" + line + "\n", "key::" + algorithm + " " + blob},
  };
  for (const auto& [content, expected] : accepted) EXPECT_EQ(read(write("accepted.pub", content)), expected) << content;
}

TEST_F(SshKeyImport, RefusesWhatIsNotExactlyOnePublicKeyWithItsCode) {
  const std::string line = generated("ed25519", "ada@laptop");
  const std::string private_armour = "-----BEGIN OPENSSH PRIVATE KEY-----\nabc\n-----END OPENSSH PRIVATE KEY-----\n";
  const struct {
    std::string content;
    std::string code;
  } refused[] = {
      {"", "PELMOR_ERROR_SSH_KEY_INVALID"},
      {"# nothing here\n\n  \n", "PELMOR_ERROR_SSH_KEY_INVALID"},
      {line + "\n" + line + "\n", "PELMOR_ERROR_SSH_KEY_MULTIPLE"},
      {line + "\nnot a key at all\n", "PELMOR_ERROR_SSH_KEY_MULTIPLE"},
      {"ssh-ed25519 AAAA-not-base64\n" + line + "\n", "PELMOR_ERROR_SSH_KEY_INVALID"},
      {"command=\"x\" " + line + "\n", "PELMOR_ERROR_SSH_KEY_INVALID"},
      {"ssh-rsa " + line.substr(line.find(' ') + 1) + "\n", "PELMOR_ERROR_SSH_KEY_INVALID"},
      {line + "\n" + private_armour, "PELMOR_ERROR_SSH_KEY_PRIVATE"},
      {"-----BEGIN RSA PRIVATE KEY-----\n", "PELMOR_ERROR_SSH_KEY_PRIVATE"},
      {"\xff" + private_armour, "PELMOR_ERROR_SSH_KEY_INVALID"},
      {line + " \xc3\x28\n", "PELMOR_ERROR_SSH_KEY_INVALID"},
  };
  for (const auto& [content, code] : refused) {
    EXPECT_EQ(read(write("refused.pub", content)), std::unexpected(code)) << content;
  }
}

TEST_F(SshKeyImport, JudgesAFileOfTheLimitByItsContentAndRefusesOneByteMore) {
  const std::string line = generated("ed25519", "ada@laptop");
  std::string at_limit = line + "\n";
  at_limit.append(ssh_public_key_file_limit - at_limit.size(), '\n');
  ASSERT_EQ(at_limit.size(), 65'536U);
  EXPECT_EQ(read(write("limit.pub", at_limit)), "key::" + line);
  EXPECT_EQ(read(write("over.pub", at_limit + "\n")), std::unexpected(std::string("PELMOR_ERROR_SSH_KEY_TOO_LARGE")));

  const std::unexpected<std::string> read_failed("PELMOR_ERROR_SSH_KEY_READ_FAILED");
  EXPECT_EQ(read(folder.path()), read_failed);
  EXPECT_EQ(read(folder.path() / "missing.pub"), read_failed);
}

}  // namespace
}  // namespace pelmor::git::signing
