#pragma once
// Signing keys made for one test with the real tools: an OpenPGP key in a temporary GNUPGHOME that
// this process and the git it starts use, and SSH key pairs. ed25519 without a passphrase: fast,
// and nothing ever asks for one.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "support/process_runner.h"

namespace pelmor::test {

inline support::ProcessOutput run_tool(std::vector<std::string> argv) {
  auto output = support::run_process({.argv = std::move(argv)});
  if (!output) {
    ADD_FAILURE() << output.error().message;
    return {.exit_code = -1};
  }
  if (!output->succeeded()) ADD_FAILURE() << output->stderr_text();
  return *output;
}

// A GNUPGHOME of its own holding one signing key for `user_id`; set on this process until the end of
// the scope, so make it before the test starts threads. Its agent is stopped at the end.
class TemporaryGpgKey {
 public:
  TemporaryGpgKey(const std::filesystem::path& home, const std::string& user_id)
      : home_(make_home(home)), variable_("GNUPGHOME", home_.string()) {
    run_tool({"gpg", "--batch", "--pinentry-mode", "loopback", "--passphrase", "", "--quick-gen-key", user_id,
              "ed25519", "sign", "never"});
    const std::string listing = run_tool({"gpg", "--list-secret-keys", "--with-colons"}).stdout_text();
    const auto line = listing.find("\nfpr:");
    if (line == std::string::npos) {
      ADD_FAILURE() << "no fingerprint in " << listing;
      return;
    }
    const auto start = listing.find_first_not_of(':', line + 5);
    fingerprint_ = listing.substr(start, listing.find(':', start) - start);
  }
  ~TemporaryGpgKey() { support::run_process({.argv = {"gpgconf", "--kill", "gpg-agent"}}); }
  TemporaryGpgKey(const TemporaryGpgKey&) = delete;
  TemporaryGpgKey& operator=(const TemporaryGpgKey&) = delete;

  const std::string& fingerprint() const { return fingerprint_; }

 private:
  static std::filesystem::path make_home(const std::filesystem::path& home) {
    std::filesystem::create_directories(home);
    std::filesystem::permissions(home, std::filesystem::perms::owner_all);
    return home;
  }

  std::filesystem::path home_;
  ScopedVariable variable_;
  std::string fingerprint_;
};

// An SSH key pair: `private_key` and `private_key` + ".pub".
struct SshKeyPair {
  std::filesystem::path private_key;
  std::string public_key_line;  // type, data and comment, without the line end
};

inline SshKeyPair make_ssh_key(const std::filesystem::path& private_key, const std::string& comment) {
  std::filesystem::create_directories(private_key.parent_path());
  run_tool({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", comment, "-f", private_key.string()});
  std::ifstream public_key(private_key.string() + ".pub");
  std::string line;
  std::getline(public_key, line);
  return {.private_key = private_key, .public_key_line = line};
}

}  // namespace pelmor::test
