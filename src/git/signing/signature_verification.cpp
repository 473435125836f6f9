#include "git/signing/signature_verification.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>

#include "git/cli/allowed_signers.h"
#include "git/git_runner.h"
#include "git/porcelain_output.h"
#include "git/text_trim.h"
#include "support/process_runner.h"
#include "support/temporary_directory.h"
#include "support/utf8_decoder.h"

namespace pelmor::git::signing {

namespace {

namespace fs = std::filesystem;

constexpr char unit_separator = '\x1f';
constexpr std::string_view empty_signers_prefix = "pelmor-empty-signers-";
// Attempts at a new name when one is taken (planted, or made by a run in the same nanosecond).
constexpr int empty_signers_attempts = 16;

std::string failure_text(const git::GitError& error) {
  if (const auto* failed = std::get_if<git::GitError::CommandFailed>(&error.value)) return failed->stderr_text;
  return git::display_text(error);
}

// `git config` that answers exit code 1 for a key that is not set.
std::expected<std::optional<std::string>, std::string> config_get(const std::string& repo,
                                                                  git::GitArgumentList arguments) {
  const std::string key = arguments.back();
  auto end = git::run_git_to_end({.kind = git::GitRunKind::read,
                                  .arguments = std::move(arguments),
                                  .working_directory = repo,
                                  .allowed_exit_codes = {1},
                                  .authentication_hint = false});
  if (!end) {
    const std::string text = failure_text(end.error());
    return std::unexpected(text.empty() ? "Failed to get git config " + key : text);
  }
  const std::string_view value = git::trim(end->output);
  if (end->exit_code != 0 || value.empty()) return std::nullopt;
  return std::string(value);
}

std::vector<std::string_view> split_parts(std::string_view line) {
  std::vector<std::string_view> parts;
  while (parts.size() < 4) {
    const std::size_t separator = line.find(unit_separator);
    if (separator == std::string_view::npos) break;
    parts.push_back(git::trim(line.substr(0, separator)));
    line.remove_prefix(separator + 1);
  }
  parts.push_back(git::trim(line));
  parts.resize(5);
  return parts;
}

std::optional<std::string> non_empty(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::expected<support::TemporaryFile, std::string> make_empty_signers_file() {
  std::error_code last;
  for (int attempt = 0; attempt < empty_signers_attempts; ++attempt) {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0) return std::unexpected("the system clock is set before 1970");
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    std::string name = fmt::format("{}{}-{}", empty_signers_prefix, ::getpid(), nanoseconds);
    if (attempt > 0) name += fmt::format("-{}", attempt);
    const fs::path path = support::temporary_directory() / name;
    auto file = support::TemporaryFile::create_at(path, 0600);
    if (file) {
      if (auto closed = file->close(); !closed) return std::unexpected(closed.error().message());
      return std::move(*file);
    }
    last = file.error();
    if (last != std::errc::file_exists) break;
  }
  return std::unexpected(last.message());
}

}  // namespace

bool is_hex_object_name(std::string_view text) {
  return text.size() >= 4 && text.size() <= 64 &&
         std::ranges::all_of(text, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::vector<git::CommitVerification> parse_verification_output(std::string_view output,
                                                               const std::vector<std::string>& hashes) {
  std::unordered_map<std::string, git::CommitVerification> by_hash;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    const std::string_view line = git::trim(output.substr(0, end));
    output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
    if (line.empty()) continue;
    const std::vector<std::string_view> parts = split_parts(line);
    if (parts[0].empty()) continue;
    git::CommitVerification verification{
        .hash = std::string(parts[0]),
        .status = git::signature_status_of_check_letter(parts[1]),
        .signer = non_empty(parts[2]),
        .fingerprint = non_empty(parts[3].empty() ? parts[4] : parts[3]),
    };
    by_hash.insert_or_assign(verification.hash, std::move(verification));
  }
  std::vector<git::CommitVerification> answer;
  answer.reserve(hashes.size());
  for (const std::string& hash : hashes) {
    auto found = by_hash.find(hash);
    if (found == by_hash.end()) {
      std::fprintf(stderr, "Missing verification output for requested commit %s\n", hash.c_str());
      answer.push_back({.hash = hash});
      continue;
    }
    answer.push_back(std::move(found->second));
    by_hash.erase(found);
  }
  return answer;
}

std::optional<std::string> expand_home_path(std::optional<std::string> path) {
  if (!path || (*path != "~" && !path->starts_with("~/"))) return path;
  const char* home = std::getenv("HOME");
  if (home == nullptr) return path;
  return support::decode_utf8_lossy(home) + path->substr(1);
}

std::expected<AllowedSignersChoice, std::string> choose_allowed_signers(const std::string& repo,
                                                                        std::optional<std::string> configured,
                                                                        bool named_elsewhere) {
  if (!configured && !named_elsewhere) return AllowedSignersChoice{};
  if (configured) {
    // git reads a relative path from the repository, so that is where it is looked for.
    fs::path where(*configured);
    if (where.is_relative()) where = fs::path(repo) / where;
    std::error_code error;
    if (fs::symlink_status(where, error).type() != fs::file_type::not_found && !error) {
      return AllowedSignersChoice{.path = std::move(configured)};
    }
  }
  auto file = make_empty_signers_file();
  if (!file) return std::unexpected(std::move(file.error()));
  AllowedSignersChoice choice{.path = file->path().string()};
  choice.empty_file.emplace(std::move(*file));
  return choice;
}

std::expected<void, std::string> ProcessVerificationRunner::recv_gpg_key(const std::string& repo,
                                                                         const std::string& program,
                                                                         const std::string& key) const {
  auto output =
      support::run_process({.argv = {program, "--batch", "--recv-keys", "--", key}, .working_directory = repo});
  if (!output) return std::unexpected(std::move(output.error().message));
  if (output->succeeded()) return {};
  const std::string errors = output->stderr_text();
  const std::string_view trimmed = git::trim(errors);
  if (trimmed.empty()) return std::unexpected("GPG key fetch failed for " + key);
  return std::unexpected(std::string(trimmed));
}

std::expected<AllowedSignersSetting, std::string> ProcessVerificationRunner::allowed_signers_setting(
    const std::string& repo) const {
  auto end = git::run_git_to_end(
      {.kind = git::GitRunKind::read,
       .arguments = {"config", "-z", "--show-scope", "--get-all", "--end-of-options", "gpg.ssh.allowedSignersFile"},
       .working_directory = repo,
       .allowed_exit_codes = {1},
       .output = git::GitOutputForm::bytes,
       .authentication_hint = false});
  if (!end) {
    const std::string text = failure_text(end.error());
    return std::unexpected(text.empty() ? "Failed to get git config gpg.ssh.allowedSignersFile" : text);
  }
  // Scope NUL value NUL, in the order git reads them: the user's files come first.
  AllowedSignersSetting setting;
  const std::vector<std::string_view> records = git::nul_records(end->output);
  for (std::size_t i = 0; i + 1 < records.size(); i += 2) {
    const std::string_view value = git::trim(records[i + 1]);
    setting.program_owned.reset();
    if (records[i] == "system" || records[i] == "global") {
      setting.users = value.empty() ? std::nullopt : std::optional<std::string>(value);
      continue;
    }
    setting.named_elsewhere = true;
    // The last value is the one git reads; the repository may name the file the program keeps
    // for it, which only the user's own program writes.
    if (value.empty()) continue;
    fs::path where(*expand_home_path(std::string(value)));
    if (where.is_relative()) where = fs::path(repo) / where;
    if (git::in_program_allowed_signers_folder(where)) setting.program_owned = where.string();
  }
  return setting;
}

std::expected<std::optional<std::string>, std::string> ProcessVerificationRunner::git_config_get_global(
    const std::string& repo, const std::string& key) const {
  return config_get(repo, {"config", "--global", "--get", key});
}

std::expected<std::optional<std::string>, std::string> ProcessVerificationRunner::commit_key_type(
    const std::string& repo, const std::string& hash) const {
  auto object = git::run_git(
      {.kind = git::GitRunKind::read, .arguments = {"cat-file", "commit", hash}, .working_directory = repo});
  if (!object) {
    if (std::holds_alternative<git::GitError::CommandFailed>(object.error().value)) return std::nullopt;
    return std::unexpected(git::display_text(object.error()));
  }
  if (object->find("-----BEGIN SSH SIGNATURE-----") != std::string::npos) return "ssh";
  if (object->find("-----BEGIN PGP SIGNATURE-----") != std::string::npos) return "gpg";
  return std::nullopt;
}

std::expected<VerificationOutput, std::string> ProcessVerificationRunner::verify_signatures(
    const std::string& repo, const std::vector<std::string>& hashes,
    const std::optional<std::string>& allowed_signers) const {
  git::GitArgumentList arguments;
  if (allowed_signers) arguments.insert(arguments.end(), {"-c", "gpg.ssh.allowedSignersFile=" + *allowed_signers});
  // With log.showSignature set, git would check every signature a second time and print gpg's
  // report among the lines read here. The programs that check the signatures are the user's own
  // or git's, never ones the repository's configuration names.
  arguments.insert(arguments.end(), {"log", "--no-walk=unsorted", "--no-show-signature",
                                     "--format=%H%x1f%G?%x1f%GS%x1f%GF%x1f%GK", "--end-of-options"});
  arguments.insert(arguments.end(), hashes.begin(), hashes.end());
  auto end = git::run_git_to_end({.kind = git::GitRunKind::read,
                                  .arguments = std::move(arguments),
                                  .working_directory = repo,
                                  .output = git::GitOutputForm::bytes,
                                  .authentication_hint = false});
  if (end) return VerificationOutput{.stdout_text = support::decode_utf8_lossy(end->output), .succeeded = true};
  if (const auto* failed = std::get_if<git::GitError::CommandFailed>(&end.error().value)) {
    return VerificationOutput{.stderr_text = failed->stderr_text};
  }
  return std::unexpected(git::display_text(end.error()));
}

}  // namespace pelmor::git::signing
