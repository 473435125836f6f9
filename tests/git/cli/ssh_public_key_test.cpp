#include "git/cli/ssh_public_key.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace pelmor::git
