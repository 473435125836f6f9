/*
 * Reports whether the SSH key git signs with in a scope is listed in that scope's allowed signers
 * file, and adds it on request. Both entry points find the scope's working folder and run examine,
 * which gathers facts step by step and turns them into a status. The adding call stops at a
 * blocking reason, then appends the key and last of all points gpg.ssh.allowedSignersFile at the
 * file. Nothing is kept between calls, so adding judges the configuration afresh.
 */
#include "allowed_signers.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "config_scope.h"
#include "file_io.h"
#include "git/file_reads.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "git/text_trim.h"
#include "ssh_public_key.h"
#include "support/config_folder.h"
#include "support/crypto.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

// For the global scope only; a repository's file is named by a hash instead.
constexpr std::string_view default_file_name = "pelmor_allowed_signers";
constexpr std::string_view allowed_signers_key = "gpg.ssh.allowedSignersFile";
constexpr std::string_view program_folder_name = "allowed-signers";

struct AllowedSignersFile {
  fs::path path;
  bool configured = false;  // named by gpg.ssh.allowedSignersFile, not the scope's default
};

// What the status found, and what setting up needs of it.
struct SignerSetup {
  SshAllowedSignerStatus status;
  // The three optionals are filled in this order as examine gets further, so a set file implies a
  // set email and public_key_line.
  std::optional<std::string> email;
  std::optional<std::string> public_key_line;
  std::optional<AllowedSignersFile> file;
};

// A repository's own configuration vouches for nobody: the file it names counts only when it is
// the program's own. Otherwise the repository gets its file in the program's folder, named by its
// git folder, so that no two repositories share one.
std::expected<AllowedSignersFile, GitError> resolve_allowed_signers_path(const fs::path& folder, IdentityScope scope,
                                                                         const std::optional<std::string>& configured) {
  if (configured) {
    // A relative name is taken from the folder; an absolute one replaces the folder altogether, as
    // path's operator/ does.
    fs::path named = folder / expand_user_path(*configured);
    if (scope == IdentityScope::global || in_program_allowed_signers_folder(named)) {
      return AllowedSignersFile{.path = std::move(named), .configured = true};
    }
  }
  if (scope == IdentityScope::global) {
    // "~" stays as it is when neither HOME nor USERPROFILE names a home folder.
    const fs::path home = expand_user_path("~");
    // An unexpanded "~" must stop here, or the file would land in a folder literally called "~"
    // under the current one.
    if (home == "~") return std::unexpected(invalid_input("PELMOR_ERROR_SSH_ALLOWED_SIGNERS_HOME_UNAVAILABLE"));
    return AllowedSignersFile{.path = home / ".config" / "git" / default_file_name};
  }
  const auto program_folder = program_allowed_signers_folder();
  if (!program_folder) return std::unexpected(invalid_input("PELMOR_ERROR_SSH_ALLOWED_SIGNERS_HOME_UNAVAILABLE"));
  auto git_folder = run_git(
      {.kind = GitRunKind::read, .arguments = {"rev-parse", "--absolute-git-dir"}, .working_directory = folder});
  if (!git_folder) return std::unexpected(std::move(git_folder.error()));
  // The hash turns a path of any length, slashes included, into a single file name of 64 hex
  // digits, and the same git folder leads to the same file at each call.
  return AllowedSignersFile{.path = *program_folder / support::hex_lower(support::sha256(trim(*git_folder)))};
}

// The first line of the file that is a public key; nothing when there is no such file or line.
std::expected<std::optional<std::string>, GitError> public_key_in_file(const fs::path& path) {
  std::error_code error;
  // An error during the test also reads as no file; only a file that exists but cannot be read is
  // reported as an error.
  if (!fs::exists(path, error)) return std::nullopt;
  auto contents = read_file_bytes(path, {.follow_link = true});
  if (!contents) return std::unexpected(std::move(contents.error()));
  std::string_view rest = *contents;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    // Without a further line feed, end is npos and substr takes all that remains, so a last line
    // without one is still examined.
    std::string_view line = rest.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto key = normalise_ssh_public_key(line)) return key;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

// user.signingkey holds the key itself, or the path of the public key or of the private key beside it.
std::expected<std::string, GitError> resolve_ssh_signing_public_key(std::string_view signing_key) {
  // The literal key is tried first, so a value that is a key is never looked up as a path.
  if (auto key = normalise_ssh_public_key(signing_key)) return *key;
  const fs::path path = expand_user_path(trim(signing_key));
  // For "~/.ssh/id_ed25519" the named file is searched first, then "id_ed25519.pub" in the same
  // folder. A missing file or one without a public key line moves on to the next; a read error
  // ends the search.
  for (const fs::path& candidate : {path, fs::path(path.native() + ".pub")}) {
    auto key = public_key_in_file(candidate);
    if (!key) return std::unexpected(std::move(key.error()));
    if (*key) return **key;
  }
  return std::unexpected(invalid_input("PELMOR_ERROR_SSH_ALLOWED_SIGNERS_SIGNING_KEY_UNRESOLVED"));
}

// Each step needs the ones before it. A setting that is absent ends the examination with a status,
// since that is a valid finding; a setting that cannot be read ends it with an error.
std::expected<SignerSetup, GitError> examine(const fs::path& folder, IdentityScope scope) {
  SshSignerFacts facts;
  SignerSetup setup;
  // Captures by reference, so each call judges the facts gathered up to that moment, and returns a
  // copy of the setup.
  const auto answer = [&facts, &setup] {
    setup.status = ssh_allowed_signer_status(facts);
    return setup;
  };
  auto format = scoped_config_get(folder, scope, "gpg.format");
  if (!format) return std::unexpected(std::move(format.error()));
  facts.signing_format = *format;
  // The status is asked for with only the format known, so that a scope that does not sign with
  // SSH is answered before keys or files are touched.
  if (ssh_allowed_signer_status(facts).reason == SshAllowedSignerReason::not_ssh) return answer();

  auto signing_key = scoped_config_get(folder, scope, "user.signingkey");
  if (!signing_key) return std::unexpected(std::move(signing_key.error()));
  if (!*signing_key) return answer();
  facts.signing_key_set = true;

  // The address git signs with here: a repository that sets its own signing key commonly takes
  // the user's address from the global configuration.
  auto email = scope == IdentityScope::local ? effective_config_get(folder, "user.email")
                                             : scoped_config_get(folder, scope, "user.email");
  if (!email) return std::unexpected(std::move(email.error()));
  if (!*email) return answer();
  facts.email_set = true;
  setup.email = *email;

  auto public_key = resolve_ssh_signing_public_key(**signing_key);
  // Unlike the configuration reads, any failure here, an unreadable key file included, becomes a
  // status and its error text is dropped.
  if (!public_key) return answer();
  facts.public_key_resolved = true;
  setup.public_key_line = *public_key;

  auto configured = scoped_config_get(folder, scope, allowed_signers_key);
  if (!configured) return std::unexpected(std::move(configured.error()));
  auto file = resolve_allowed_signers_path(folder, scope, *configured);
  if (!file) return std::unexpected(std::move(file.error()));
  facts.allowed_signers_configured = file->configured;
  facts.target_path = path_to_string(file->path);
  setup.file = *file;

  std::error_code error;
  // The error code is there to keep exists from throwing; a path that cannot be examined counts as
  // absent.
  facts.allowed_signers_exists = fs::exists(file->path, error);
  if (!facts.allowed_signers_exists) return answer();
  auto contents = read_file_bytes(file->path, {.follow_link = true});
  if (!contents) return std::unexpected(std::move(contents.error()));
  facts.key_listed = allowed_signers_contains_key(*contents, *public_key);
  return answer();
}

// ssh-keygen reads the first word of a line as a comma-separated list of principal patterns, so
// white space, ',' or a pattern character would make the key trusted for other addresses too.
bool usable_as_principal(std::string_view email) {
  return email.find_first_of(" \t\n\v\f\r*?,!") == std::string_view::npos;
}

}  // namespace

std::optional<fs::path> program_allowed_signers_folder() {
  auto config_folder = support::process_application_config_folder();
  if (!config_folder) return std::nullopt;
  return *config_folder / program_folder_name;
}

// Resolving links and ".." first keeps a path from merely looking as if it lay inside;
// weakly_canonical also accepts a file not yet created. The comparison goes by whole components:
// with the folder /c/allowed-signers, /c/allowed-signers/ab passes, while /c/allowed-signers-2/ab
// and /c/allowed-signers/../x do not. The folder itself and any failure give false.
bool in_program_allowed_signers_folder(const fs::path& file) {
  const auto folder = program_allowed_signers_folder();
  if (!folder) return false;
  std::error_code error;
  const fs::path real_folder = fs::weakly_canonical(*folder, error);
  if (error) return false;
  const fs::path real_file = fs::weakly_canonical(file, error);
  if (error || real_file == real_folder) return false;
  return std::mismatch(real_folder.begin(), real_folder.end(), real_file.begin(), real_file.end()).first ==
         real_folder.end();
}

std::expected<SshAllowedSignerStatus, GitError> get_ssh_allowed_signer_status(const IdentityRequest& request) {
  auto folder = scope_working_folder(request.repo_path, request.scope);
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto setup = examine(*folder, request.scope);
  if (!setup) return std::unexpected(std::move(setup.error()));
  return std::move(setup->status);
}

std::expected<OperationResult, GitError> add_ssh_signing_key_to_allowed_signers(const IdentityRequest& request) {
  auto folder = scope_working_folder(request.repo_path, request.scope);
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto setup = examine(*folder, request.scope);
  if (!setup) return std::unexpected(std::move(setup.error()));
  // Checked before anything is written, so a blocked setup leaves disk and configuration as they
  // were.
  if (setup->status.blocking_reason) return std::unexpected(invalid_input(*setup->status.blocking_reason));
  if (!setup->file) return std::unexpected(invalid_input("PELMOR_ERROR_SSH_ALLOWED_SIGNERS_NO_TARGET"));
  // Needs no test of its own: examine sets the address and the key line before the file, and the
  // file was just checked.
  const std::string& email = *setup->email;
  if (!usable_as_principal(email)) {
    return std::unexpected(invalid_input(fmt::format(
        "The e-mail address \"{}\" cannot name an allowed signer: it holds white space or one of * ? , !", email)));
  }

  const fs::path& path = setup->file->path;
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  // The error code decides, not the return value, which is false also when the folder already
  // exists.
  if (error) {
    return std::unexpected(
        io_error(fmt::format("cannot create {}: {}", path_to_string(path.parent_path()), error.message())));
  }
  const std::string existing = read_file_bytes(path, {.follow_link = true}).value_or("");
  // Makes a repeated call harmless: a key already listed is not appended again.
  if (!allowed_signers_contains_key(existing, *setup->public_key_line)) {
    // A file whose last line lacks its line feed gets one first; otherwise the new entry would run
    // on from that line and spoil both.
    const std::string line_break = !existing.empty() && !existing.ends_with('\n') ? "\n" : "";
    const std::string line = fmt::format("{}{} {}\n", line_break, email, *setup->public_key_line);
    if (auto appended = append_to_file(path, line); !appended) {
      return std::unexpected(
          io_error(fmt::format("cannot write {}: {}", path_to_string(path), appended.error().message())));
    }
  }
  // Comes after the append, so the setting is not pointed at a file before the key is in it.
  // Should this step fail, the key stays, and a repeated call finds it listed and only has the
  // setting left to write. For a repository that named a file outside the program's folder, this
  // replaces that name.
  if (!setup->file->configured) {
    auto configured = run_git({.kind = GitRunKind::requested,
                               .arguments = {"config", std::string(scope_option(request.scope)),
                                             std::string(allowed_signers_key), path.string()},
                               .working_directory = *folder});
    if (!configured) return std::unexpected(std::move(configured.error()));
  }
  return OperationResult{.message = "PELMOR_SSH_ALLOWED_SIGNERS_ADDED",
                         .repo_path = path_to_string(*folder),
                         .backend_used = std::string(cli_backend_label)};
}

}  // namespace pelmor::git
