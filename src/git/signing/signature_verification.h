#pragma once
// The signatures of the commits on screen, checked by git itself in one
// `git log --no-walk=unsorted` over them. When the settings allow it, a commit whose OpenPGP key
// is missing from the keyring gets a second check after gpg has fetched the key from the key
// server. The process work sits behind a runner, a template parameter, so that the logic can run
// against another one; ProcessVerificationRunner starts git and gpg.

#include <algorithm>
#include <concepts>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/cli/gpg_program.h"
#include "git/records/history_replies.h"
#include "support/temporary_files.h"

namespace pelmor::git::signing {

// How the verification run of git ended.
struct VerificationOutput {
  std::string stdout_text;
  std::string stderr_text;  // trimmed
  bool succeeded = false;   // git exited normally with 0
};

// Where the allowed-signers file is named: the user's own value (the last of the system and the
// global configuration), whether any other configuration (the repository's) names one, and the
// file git reads when that is one the program set up for the repository in its own folder.
struct AllowedSignersSetting {
  std::optional<std::string> users;
  bool named_elsewhere = false;
  std::optional<std::string> program_owned;
};

// The process operations, each run in the repository; a failure is the text the command fails
// with. Hashes and keys reach them already checked to be hexadecimal.
template <typename R>
concept VerificationRunner =
    requires(const R& runner, const std::string& repo, const std::string& text, const std::vector<std::string>& hashes,
             const std::optional<std::string>& signers) {
      { runner.recv_gpg_key(repo, text, text) } -> std::same_as<std::expected<void, std::string>>;
      { runner.allowed_signers_setting(repo) } -> std::same_as<std::expected<AllowedSignersSetting, std::string>>;
      // "gpg" or "ssh" by the signature the commit object carries; none without one.
      { runner.commit_key_type(repo, text) } -> std::same_as<std::expected<std::optional<std::string>, std::string>>;
      {
        runner.verify_signatures(repo, hashes, signers)
      } -> std::same_as<std::expected<VerificationOutput, std::string>>;
      {
        runner.git_config_get_global(repo, text)
      } -> std::same_as<std::expected<std::optional<std::string>, std::string>>;
    };

struct ProcessVerificationRunner {
  std::expected<void, std::string> recv_gpg_key(const std::string& repo, const std::string& program,
                                                const std::string& key) const;
  std::expected<AllowedSignersSetting, std::string> allowed_signers_setting(const std::string& repo) const;
  std::expected<std::optional<std::string>, std::string> commit_key_type(const std::string& repo,
                                                                         const std::string& hash) const;
  std::expected<VerificationOutput, std::string> verify_signatures(
      const std::string& repo, const std::vector<std::string>& hashes,
      const std::optional<std::string>& allowed_signers) const;
  std::expected<std::optional<std::string>, std::string> git_config_get_global(const std::string& repo,
                                                                               const std::string& key) const;
};

// Whether `text` can be an object name, full or abbreviated: only such texts reach git or gpg.
bool is_hex_object_name(std::string_view text);

// One verification per requested hash, in order: a hash requested twice gets git's line the first
// time; a hash git printed nothing for gets "none" and a line on standard error.
std::vector<git::CommitVerification> parse_verification_output(std::string_view output,
                                                               const std::vector<std::string>& hashes);

// A leading "~" or "~/" replaced by $HOME; anything else as it is.
std::optional<std::string> expand_home_path(std::optional<std::string> path);

// The allowed-signers file git is told to use. Only the user vouches for signers: the file the
// user's configuration names, or the program's own file for the repository, when something is
// there (a relative one as git finds it, from the repository); a new empty file for this run when
// that file is missing, or when only a configuration of the repository's names one, so that
// either trusts nobody; none when nothing names one (git then says none is configured).
struct AllowedSignersChoice {
  std::optional<std::string> path;
  std::optional<support::TemporaryFile> empty_file;
};
std::expected<AllowedSignersChoice, std::string> choose_allowed_signers(const std::string& repo,
                                                                        std::optional<std::string> configured,
                                                                        bool named_elsewhere = false);

template <VerificationRunner Runner>
std::expected<std::vector<git::CommitVerification>, std::string> verify_with_git(
    const Runner& runner, const std::string& repo, const std::vector<std::string>& hashes) {
  std::vector<std::string> checked;
  for (const std::string& hash : hashes) {
    if (is_hex_object_name(hash)) checked.push_back(hash);
  }
  if (checked.empty()) return parse_verification_output({}, hashes);
  auto setting = runner.allowed_signers_setting(repo);
  auto signers = !setting ? choose_allowed_signers(repo, std::nullopt, true)
                 : setting->program_owned
                     ? choose_allowed_signers(repo, setting->program_owned)
                     : choose_allowed_signers(repo, expand_home_path(setting->users), setting->named_elsewhere);
  if (!signers) return std::unexpected(std::move(signers.error()));
  auto run = runner.verify_signatures(repo, checked, signers->path);
  signers->empty_file.reset();  // gone right after the run, whatever its outcome
  if (!run) return std::unexpected(std::move(run.error()));
  if (!run->succeeded) {
    if (run->stderr_text.empty()) return std::unexpected("git log --no-walk failed while verifying commit signatures");
    return std::unexpected(std::move(run->stderr_text));
  }
  return parse_verification_output(run->stdout_text, hashes);
}

template <VerificationRunner Runner>
std::expected<std::vector<git::CommitVerification>, std::string> verify_commit_signatures(
    const Runner& runner, const std::string& repo, const std::vector<std::string>& hashes, bool fetch_missing_keys) {
  if (hashes.empty()) return std::vector<git::CommitVerification>{};
  auto verified = verify_with_git(runner, repo, hashes);
  if (!verified || !fetch_missing_keys) return verified;

  auto configured = runner.git_config_get_global(repo, "gpg.program");
  const std::string program = git::select_gpg_program(configured ? *configured : std::nullopt);
  std::vector<std::string> fetched;
  // One key server request per key, however many commits it signed.
  std::map<std::string, bool, std::less<>> key_fetched;
  for (const git::CommitVerification& element : *verified) {
    if (element.status != git::SignatureStatus::unknown_key || !element.fingerprint || element.fingerprint->empty() ||
        !is_hex_object_name(element.hash)) {
      continue;
    }
    auto key_type = runner.commit_key_type(repo, element.hash);
    if (!key_type) return std::unexpected(std::move(key_type.error()));
    // Only OpenPGP keys live on key servers; a key id that is not hexadecimal is not asked for.
    if (*key_type != "gpg" || !is_hex_object_name(*element.fingerprint)) continue;
    auto [known, first_time] = key_fetched.try_emplace(*element.fingerprint, false);
    if (first_time) known->second = runner.recv_gpg_key(repo, program, *element.fingerprint).has_value();
    if (known->second) fetched.push_back(element.hash);
  }
  if (fetched.empty()) return verified;

  auto again = verify_with_git(runner, repo, fetched);
  if (!again) return std::unexpected(std::move(again.error()));
  for (git::CommitVerification& renewed : *again) {
    if (renewed.status == git::SignatureStatus::none || renewed.status == git::SignatureStatus::signed_commit) continue;
    auto first = std::ranges::find(*verified, renewed.hash, &git::CommitVerification::hash);
    if (first != verified->end()) *first = std::move(renewed);
  }
  return verified;
}

}  // namespace pelmor::git::signing
