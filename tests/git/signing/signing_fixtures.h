#pragma once
// The repositories the signing services' tests and their commands' tests share: commits signed
// with the options a test gives, and the signing format each scope's configuration answers.

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/signing/identity_signing_context.h"
#include "git/signing/signature_verification.h"
#include "git_fixture.h"

namespace pelmor::test {

class SignedCommitsTest : public ::testing::Test {
 protected:
  std::string head() { return fixture.git(repo, {"rev-parse", "HEAD"}).substr(0, 40); }
  std::string commit_signed_with(const std::vector<std::string>& options, const std::string& file) {
    fixture.write_file(repo, file, file);
    fixture.git(repo, {"add", "."});
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"commit", "-q", "-S", "-m", file});
    fixture.git(repo, arguments);
    return head();
  }
  std::expected<std::vector<git::CommitVerification>, std::string> verify(const std::vector<std::string>& hashes,
                                                                          bool fetch = false) {
    return git::signing::verify_commit_signatures(git::signing::ProcessVerificationRunner{}, repo.string(), hashes,
                                                  fetch);
  }

  GitFixture fixture;
  ScopedGitEnvironment environment{fixture};
  std::filesystem::path repo = fixture.init_repository();
};

class SigningContextTest : public ::testing::Test {
 protected:
  void set_global(const std::string& key, const std::string& value) {
    fixture.git(repo, {"config", "--global", key, value});
  }
  void set_local(const std::string& key, const std::string& value) { fixture.git(repo, {"config", key, value}); }
  void append_local(std::string_view text) { std::ofstream(repo / ".git" / "config", std::ios::app) << text; }

  std::expected<std::string, std::string> format(git::IdentityScope scope,
                                                 std::optional<std::string> signing_format = {}, bool clear = false,
                                                 std::optional<std::string> repo_path = {}) {
    auto context = git::signing::signing_context({.repo_path = repo_path.value_or(repo.string()),
                                                  .scope = scope,
                                                  .signing_format = std::move(signing_format),
                                                  .clear_signing_format = clear});
    if (!context) return std::unexpected(context.error());
    return context->format;
  }

  GitFixture fixture;
  ScopedGitEnvironment environment{fixture};
  std::filesystem::path repo = fixture.init_repository();
};

}  // namespace pelmor::test
