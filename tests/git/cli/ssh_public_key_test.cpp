#include "git/cli/ssh_public_key.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace pelmor::git {
namespace {

TEST(SshPublicKey, RecognisesTheKeyLinesGitAndSshUse) {
  struct Case {
    std::string text;
    std::optional<std::string> line;
  };
  const std::vector<Case> cases = {
      {"ssh-ed25519 AAAAC3Nza ada@laptop", "ssh-ed25519 AAAAC3Nza ada@laptop"},
      {"  key::  ssh-rsa AAAAB3 \n", "ssh-rsa AAAAB3"},
      {"sk-ssh-ed25519@openssh.com AAAAGnNr", "sk-ssh-ed25519@openssh.com AAAAGnNr"},
      {"ecdsa-sha2-nistp256 AAAAE2Vj", "ecdsa-sha2-nistp256 AAAAE2Vj"},
      {"sk-ecdsa-sha2-nistp256@openssh.com AAAAInNr", "sk-ecdsa-sha2-nistp256@openssh.com AAAAInNr"},
      {"ssh-ed25519", std::nullopt},
      {"ssh AAAA", std::nullopt},
      {"rsa AAAAB3", std::nullopt},
      {"key::", std::nullopt},
      {"/home/ada/.ssh/id_ed25519", std::nullopt},
      {"-----BEGIN OPENSSH PRIVATE KEY-----", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(normalise_ssh_public_key(c.text), c.line) << c.text;
}

TEST(SshPublicKey, AFileListsAKeyByItsTypeAndData) {
  const std::string key = "ssh-ed25519 AAAAkey ada@laptop";
  struct Case {
    std::string file;
    bool listed;
  };
  const std::vector<Case> cases = {
      {"anyone@example.com ssh-ed25519 AAAAkey\n", true},
      {"# ada@example.com ssh-ed25519 AAAAkey\n\n  bob@example.com ssh-ed25519 AAAAkey other comment\r\n", true},
      {"ada@example.com ssh-ed25519 AAAAother\nada@example.com ssh-rsa AAAAkey\n", false},
      {"ada@example.com namespaces=\"git\" ssh-ed25519 AAAAkey\n", false},
      {"# ada@example.com ssh-ed25519 AAAAkey\n", false},
      {"ssh-ed25519 AAAAkey\n", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(allowed_signers_contains_key(c.file, key), c.listed) << c.file;
  EXPECT_FALSE(allowed_signers_contains_key("a ssh-ed25519 AAAAkey\n", "not a key"));
}

// The length-prefixed strings of an SSH key blob.
std::string ssh_strings(std::initializer_list<std::string> parts) {
  std::string blob;
  for (const std::string& part : parts) {
    const auto size = static_cast<std::uint32_t>(part.size());
    for (int shift = 24; shift >= 0; shift -= 8) blob.push_back(static_cast<char>((size >> shift) & 0xFFU));
    blob += part;
  }
  return blob;
}

TEST(OpenSshPublicKey, ReadsOnlyBlobsThatFitTheirAlgorithmAndWritesTheCanonicalLine) {
  const std::string point = "\x04" + std::string(64, 'p');
  const struct {
    std::string algorithm;
    std::string blob;
    bool accepted;
  } cases[] = {
      {"ssh-ed25519", ssh_strings({"ssh-ed25519", std::string(32, 'k')}), true},
      {"ssh-ed25519", ssh_strings({"ssh-ed25519", std::string(31, 'k')}), false},
      {"ssh-ed25519", ssh_strings({"ssh-ed25519", std::string(32, 'k'), "extra"}), false},
      {"ssh-rsa", ssh_strings({"ssh-ed25519", std::string(32, 'k')}), false},
      {"ssh-rsa", ssh_strings({"ssh-rsa", "\x01\x00\x01", "\x00\xc1" + std::string(255, 'n')}), true},
      {"ssh-rsa", ssh_strings({"ssh-rsa", "\x01\x00\x01", "\xc1" + std::string(255, 'n')}), false},
      {"ecdsa-sha2-nistp256", ssh_strings({"ecdsa-sha2-nistp256", "nistp256", point}), true},
      {"ecdsa-sha2-nistp256", ssh_strings({"ecdsa-sha2-nistp256", "nistp384", point}), false},
      {"sk-ssh-ed25519@openssh.com", ssh_strings({"sk-ssh-ed25519@openssh.com", std::string(32, 'k'), "ssh:"}), true},
      {"sk-ecdsa-sha2-nistp256@openssh.com",
       ssh_strings({"sk-ecdsa-sha2-nistp256@openssh.com", "nistp256", point, "ssh:"}), true},
      {"ssh-unknown", ssh_strings({"ssh-unknown", "x"}), false},
  };
  for (const auto& [algorithm, blob, accepted] : cases) {
    const std::string line = write_openssh_public_key({.algorithm = algorithm, .blob = blob, .comment = "a b"});
    const auto parsed = parse_openssh_public_key(line);
    ASSERT_EQ(parsed.has_value(), accepted) << line;
    if (parsed) {
      EXPECT_EQ(write_openssh_public_key(*parsed), line);
    }
  }

  const std::string line = write_openssh_public_key(
      {.algorithm = "ssh-ed25519", .blob = ssh_strings({"ssh-ed25519", std::string(32, 'k')})});
  EXPECT_EQ(write_openssh_public_key(*parse_openssh_public_key("  " + line + " \t ")), line);
  // The last digit before the padding carries bits past the data: not the canonical form.
  std::string loose_bits =
      write_openssh_public_key({.algorithm = "sk-ssh-ed25519@openssh.com",
                                .blob = ssh_strings({"sk-ssh-ed25519@openssh.com", std::string(32, 'k'), "ssh:"})});
  const std::size_t last_digit = loose_bits.find('=') - 1;
  constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  loose_bits[last_digit] = digits[digits.find(loose_bits[last_digit]) | 1U];
  ASSERT_TRUE(parse_openssh_public_key(line));
  EXPECT_FALSE(parse_openssh_public_key(loose_bits)) << loose_bits;
  EXPECT_FALSE(parse_openssh_public_key(line.substr(0, line.size() - 1)));
  EXPECT_FALSE(parse_openssh_public_key("ssh-ed25519"));
  EXPECT_FALSE(parse_openssh_public_key(""));
}

}  // namespace
}  // namespace pelmor::git
