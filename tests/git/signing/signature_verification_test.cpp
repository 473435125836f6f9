#include "git/signing/signature_verification.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "cli_test_support.h"
#include "file_text.h"
#include "git/service/git_service.h"
#include "git_fixture.h"
#include "settings/settings.h"
#include "signing_fixtures.h"
#include "signing_keys.h"
#include "support/json_record.h"
#include "support/temporary_directory.h"

namespace pelmor::git::signing {
namespace {

namespace fs = std::filesystem;
using git::SignatureStatus;

class SignatureVerification : public test::SignedCommitsTest {};

// A gpg that notes every run's arguments before it does the real work.
fs::path logging_gpg(const fs::path& folder, const fs::path& log) {
  return test::write_script(folder, "logging-gpg", "echo \"$*\" >> '" + log.string() + "'\nexec gpg \"$@\"");
}

// The Log's rows and their badges check signatures with the user's programs or git's own: those
// the repository's configuration names never run.
TEST_F(SignatureVerification, NeverRunsTheSignatureProgramsTheRepositoryNames) {
  const fs::path gpg_log = fixture.root() / "gpg-calls.log";
  fixture.git(repo, {"config", "--global", "gpg.program", logging_gpg(fixture.root() / "bin", gpg_log).string()});
  const test::TemporaryGpgKey key(fixture.root() / "signer-gnupg", "Ada Tester <ada@example.com>");
  const std::string openpgp_commit = commit_signed_with({"-c", "user.signingkey=" + key.fingerprint()}, "a.txt");
  const test::SshKeyPair ssh_key = test::make_ssh_key(fixture.root() / "keys" / "id", "ada");
  const std::string ssh_commit =
      commit_signed_with({"-c", "gpg.format=ssh", "-c", "user.signingkey=" + ssh_key.private_key.string()}, "b.txt");
  std::ofstream(fixture.home() / "signers") << "ada@example.com " << ssh_key.public_key_line << "\n";
  fixture.git(repo, {"config", "--global", "gpg.ssh.allowedSignersFile", (fixture.home() / "signers").string()});
  fs::remove(gpg_log);

  const fs::path marker = fixture.root() / "ran-repository-program";
  const fs::path hostile =
      test::write_script(fixture.root() / "hostile", "program", "touch '" + marker.string() + "'; exit 1");
  for (const char* setting : {"gpg.program", "gpg.openpgp.program", "gpg.ssh.program", "gpg.x509.program"}) {
    fixture.git(repo, {"config", setting, hostile.string()});
  }
  fixture.git(repo, {"config", "log.showSignature", "true"});

  git::GitService service;
  for (const settings::BackendMode mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    service.settings().set_backend_mode(mode);
    auto rows = service.active_read_handler()->get_commit_history({.repo_path = repo.string()});
    ASSERT_TRUE(rows) << git::display_text(rows.error());
    ASSERT_EQ(rows->size(), 2U);
    for (const auto& row : *rows) EXPECT_EQ(row.signature_status, SignatureStatus::signed_commit);
  }
  const auto verified = verify({openpgp_commit, ssh_commit});
  ASSERT_TRUE(verified) << verified.error();
  ASSERT_EQ(verified->size(), 2U);
  EXPECT_EQ((*verified)[0].status, SignatureStatus::verified);
  EXPECT_EQ((*verified)[1].status, SignatureStatus::verified);
  EXPECT_NE(test::read_text(gpg_log).find("--verify"), std::string::npos) << "the user's own gpg checks";
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(SignatureVerification, AnswersOneElementPerRequestedTextAndKeepsWhatIsNoObjectNameAwayFromGit) {
  fixture.write_file(repo, "a.txt", "a");
  const std::string unsigned_commit = fixture.commit_all(repo, "plain");
  const test::LoggingGit logging(fixture.root() / "stub");
  EXPECT_EQ(verify({}), std::vector<git::CommitVerification>{});
  EXPECT_EQ(logging.calls(), "") << "no git for no hashes";

  const std::string option = "--output=" + (repo / "written").string();
  testing::internal::CaptureStderr();
  const auto verified = verify({unsigned_commit, unsigned_commit.substr(0, 12), unsigned_commit, option});
  const std::string errors = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(verified) << verified.error();
  const std::vector<git::CommitVerification> expected = {
      {.hash = unsigned_commit},
      {.hash = unsigned_commit.substr(0, 12)},
      {.hash = unsigned_commit},
      {.hash = option},
  };
  EXPECT_EQ(*verified, expected);
  EXPECT_EQ(
      support::write_json(std::vector{(*verified)[1]}),
      R"([{"hash":")" + unsigned_commit.substr(0, 12) + R"(","status":"none","signer":null,"fingerprint":null}])");
  EXPECT_NE(errors.find("Missing verification output for requested commit " + unsigned_commit.substr(0, 12) + "\n"),
            std::string::npos);
  EXPECT_NE(errors.find("Missing verification output for requested commit " + unsigned_commit + "\n"),
            std::string::npos)
      << "the second request of one commit";
  EXPECT_FALSE(fs::exists(repo / "written"));
  EXPECT_EQ(logging.calls().find("--output"), std::string::npos) << logging.calls();
  EXPECT_NE(logging.calls().find("--no-show-signature"), std::string::npos);

  // log.showSignature adds nothing to the lines read.
  fixture.git(repo, {"config", "log.showSignature", "true"});
  const auto shown = verify({unsigned_commit});
  ASSERT_TRUE(shown);
  EXPECT_EQ(*shown, std::vector<git::CommitVerification>{{.hash = unsigned_commit}});
}

TEST_F(SignatureVerification, TellsGitWhichAllowedSignersFileToUse) {
  const test::SshKeyPair key = test::make_ssh_key(fixture.root() / "keys" / "id", "ada");
  const std::string ssh_commit =
      commit_signed_with({"-c", "gpg.format=ssh", "-c", "user.signingkey=" + key.private_key.string()}, "a.txt");
  const test::LoggingGit logging(fixture.root() / "stub");
  const auto signers_argument = [&]() -> std::optional<std::string> {
    logging.clear();
    const auto verified = verify({ssh_commit});
    EXPECT_TRUE(verified) << verified.error();
    const std::string calls = logging.calls();
    const std::string option = "-c gpg.ssh.allowedSignersFile=";
    const std::size_t at = calls.find(option);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t start = at + option.size();
    return calls.substr(start, calls.find(' ', start) - start);
  };

  const auto is_empty_file = [](const std::optional<std::string>& path) {
    return path && fs::path(*path).parent_path() == support::temporary_directory() &&
           fs::path(*path).filename().string().starts_with("pelmor-empty-signers-") && !fs::exists(*path);
  };
  EXPECT_EQ(signers_argument(), std::nullopt);

  fixture.git(repo, {"config", "--global", "gpg.ssh.allowedSignersFile", (fixture.root() / "missing").string()});
  EXPECT_TRUE(is_empty_file(signers_argument())) << "a missing file trusts nobody, and is removed after the run";

  std::ofstream(fixture.home() / "signers") << "ada@example.com " << key.public_key_line << "\n";
  fixture.git(repo, {"config", "--global", "gpg.ssh.allowedSignersFile", "~/signers"});
  EXPECT_EQ(signers_argument(), (fixture.home() / "signers").string());
  const auto trusted = verify({ssh_commit});
  ASSERT_TRUE(trusted);
  EXPECT_EQ((*trusted)[0].status, SignatureStatus::verified);
  EXPECT_EQ((*trusted)[0].signer, "ada@example.com");

  // A relative path is git's to resolve, from the repository, where it is found.
  fs::copy_file(fixture.home() / "signers", repo / "signers");
  fixture.git(repo, {"config", "--global", "gpg.ssh.allowedSignersFile", "signers"});
  EXPECT_EQ(signers_argument(), "signers");
}

// A repository cannot vouch for its own signatures: the allowed-signers file its own configuration
// names (directly, through an include, or in its worktree configuration) is not read, and the
// signature is only good, its signer unknown. Plain git trusts it.
TEST_F(SignatureVerification, OnlyTheUsersConfigurationNamesTheSignersItTrusts) {
  const test::SshKeyPair attacker = test::make_ssh_key(fixture.root() / "keys" / "attacker", "mallory");
  const std::string ssh_commit =
      commit_signed_with({"-c", "gpg.format=ssh", "-c", "user.signingkey=" + attacker.private_key.string()}, "a.txt");
  const fs::path planted = repo / ".git" / "planted-signers";
  std::ofstream(planted) << "maintainer@example.com " << attacker.public_key_line << "\n";
  std::ofstream(repo / ".git" / "included") << "[gpg \"ssh\"]\n\tallowedSignersFile = " << planted.string() << "\n";
  struct Route {
    std::string name;
    std::vector<std::vector<std::string>> settings;
  };
  const std::vector<Route> routes = {
      {"the repository's config", {{"gpg.ssh.allowedSignersFile", planted.string()}}},
      {"an include", {{"include.path", "included"}}},
      {"a conditional include", {{"includeIf.gitdir:" + (repo / ".git").string() + ".path", "included"}}},
      {"the worktree's config",
       {{"extensions.worktreeConfig", "true"}, {"--worktree", "gpg.ssh.allowedSignersFile", planted.string()}}},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    for (const auto& setting : route.settings) {
      std::vector<std::string> arguments = {"config"};
      arguments.insert(arguments.end(), setting.begin(), setting.end());
      fixture.git(repo, arguments);
    }
    const std::string plain = fixture.git(repo, {"log", "-1", "--format=%G?|%GS", ssh_commit});
    EXPECT_EQ(plain.substr(0, plain.find('\n')), "G|maintainer@example.com") << "plain git trusts the planted file";
    const auto verified = verify({ssh_commit});
    ASSERT_TRUE(verified) << verified.error();
    EXPECT_EQ((*verified)[0].status, SignatureStatus::unknown_trust);
    EXPECT_EQ((*verified)[0].signer, std::nullopt);
    for (const char* file : {"config", "config.worktree"}) fs::remove(repo / ".git" / file);
    fixture.git(repo, {"init", "-q"});
  }
}

// The one file a repository may name is the one the program keeps for it in its own folder: a
// file elsewhere, or a link in that folder that leads out of it, still trusts nobody.
TEST_F(SignatureVerification, TheRepositoryMayNameOnlyTheProgramsOwnSignersFile) {
  const test::SshKeyPair key = test::make_ssh_key(fixture.root() / "keys" / "ada", "ada");
  const std::string ssh_commit =
      commit_signed_with({"-c", "gpg.format=ssh", "-c", "user.signingkey=" + key.private_key.string()}, "a.txt");
  const std::string signers_line = "ada@example.com " + key.public_key_line + "\n";
  const fs::path program_folder = fixture.home() / ".config" / "com.dovek.pelmor" / "allowed-signers";
  fs::create_directories(program_folder);
  std::ofstream(fixture.root() / "outside") << signers_line;
  std::ofstream(program_folder / "repaired") << signers_line;
  fs::create_symlink(fixture.root() / "outside", program_folder / "link");
  struct Case {
    fs::path named;
    SignatureStatus status;
    std::optional<std::string> signer;
  };
  const std::vector<Case> cases = {
      {fixture.root() / "outside", SignatureStatus::unknown_trust, std::nullopt},
      {program_folder / "link", SignatureStatus::unknown_trust, std::nullopt},
      {program_folder / ".." / ".." / ".." / ".." / "outside", SignatureStatus::unknown_trust, std::nullopt},
      {program_folder / "repaired", SignatureStatus::verified, "ada@example.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named.string());
    fixture.git(repo, {"config", "--local", "gpg.ssh.allowedSignersFile", c.named.string()});
    const auto verified = verify({ssh_commit});
    ASSERT_TRUE(verified) << verified.error();
    EXPECT_EQ((*verified)[0].status, c.status);
    EXPECT_EQ((*verified)[0].signer, c.signer);
  }
}

// A runner that answers from tables and notes the keys asked for.
struct TableRunner {
  std::string output;         // of the first verification run
  std::string second_output;  // of any later one
  std::map<std::string, std::string> key_types;
  std::set<std::string> fetchable;
  mutable std::vector<std::string> fetched;
  mutable int verifications = 0;

  std::expected<void, std::string> recv_gpg_key(const std::string&, const std::string& program,
                                                const std::string& key) const {
    fetched.push_back(program + " " + key);
    if (fetchable.contains(key)) return {};
    return std::unexpected("no such key");
  }
  std::expected<AllowedSignersSetting, std::string> allowed_signers_setting(const std::string&) const {
    return AllowedSignersSetting{};
  }
  std::expected<std::optional<std::string>, std::string> commit_key_type(const std::string&,
                                                                         const std::string& hash) const {
    if (hash == "dead") return std::unexpected("cat-file could not start");
    const auto found = key_types.find(hash);
    if (found == key_types.end()) return std::nullopt;
    return found->second;
  }
  std::expected<VerificationOutput, std::string> verify_signatures(const std::string&, const std::vector<std::string>&,
                                                                   const std::optional<std::string>&) const {
    return VerificationOutput{.stdout_text = verifications++ == 0 ? output : second_output, .succeeded = true};
  }
  std::expected<std::optional<std::string>, std::string> git_config_get_global(const std::string&,
                                                                               const std::string&) const {
    return "\"/no/such/gpg\"\n";
  }
};
static_assert(VerificationRunner<TableRunner>);

std::string line(std::string hash, std::string letter, std::string key) {
  return hash + "\x1f" + letter + "\x1f\x1f\x1f" + key + "\n";
}

TEST(SignatureVerificationRules, OnlyOpenPgpKeysAreFetchedAndOnlyAVerdictReplacesTheFirstElement) {
  TableRunner runner{
      .output = line("aaaa", "E", "11AA") + line("bbbb", "E", "SHA256:ssh") + line("cccc", "E", "22BB") +
                line("dddd", "E", "11AA") + line("eeee", "E", "33CC"),
      .second_output = line("aaaa", "U", "11AA") + line("cccc", "N", "22BB") + line("dddd", "B", "11AA"),
      .key_types = {{"aaaa", "gpg"}, {"bbbb", "ssh"}, {"cccc", "gpg"}, {"dddd", "gpg"}, {"eeee", "gpg"}},
      .fetchable = {"11AA", "22BB"},
  };
  const auto answered =
      verify_commit_signatures(runner, "repo", {"aaaa", "bbbb", "cccc", "dddd", "eeee", "aaaa"}, true);
  ASSERT_TRUE(answered) << answered.error();
  std::vector<SignatureStatus> statuses;
  for (const auto& element : *answered) statuses.push_back(element.status);
  using enum SignatureStatus;
  EXPECT_EQ(statuses, (std::vector{unknown_trust, unknown_key, unknown_key, bad, unknown_key, none}));
  // The configured program does not exist: gpg runs. Each key is asked for once; the SSH one never.
  EXPECT_EQ(runner.fetched, (std::vector<std::string>{"gpg 11AA", "gpg 22BB", "gpg 33CC"}));

  TableRunner failing{.output = line("dead", "E", "11AA")};
  EXPECT_EQ(verify_commit_signatures(failing, "repo", {"dead"}, true),
            std::unexpected(std::string("cat-file could not start")));
  TableRunner off{.output = line("aaaa", "E", "11AA"), .key_types = {{"aaaa", "gpg"}}};
  ASSERT_TRUE(verify_commit_signatures(off, "repo", {"aaaa"}, false));
  EXPECT_TRUE(off.fetched.empty());
}

}  // namespace
}  // namespace pelmor::git::signing
