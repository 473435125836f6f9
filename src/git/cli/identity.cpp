/*
 * Reads and writes the text settings and the commit signing switch of one git configuration scope,
 * with one git config run per key. Both directions walk the same table, which ties each key to its
 * member in the reply and in the request; the switch is handled after the table because it is a
 * boolean. The folder found for the scope is the working directory of every run. A key that is not
 * set is no error: on reading it leaves its field absent, and on removing it counts as done.
 */
#include "identity.h"

#include <algorithm>
#include <array>
#include <optional>

#include "config_scope.h"
#include "git/git_runner.h"
#include "git/operation_result.h"
#include "git/text_trim.h"
#include "support/white_space.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

// git config's exit codes for a key that is not set: on reading, and on unsetting.
constexpr int key_not_found = 1;
constexpr int nothing_to_unset = 5;

constexpr std::string_view commit_signing_key = "commit.gpgsign";

// One git key with the two members that carry it. The member pointers let one loop serve all text
// settings, as in `identity.*setting.read`.
struct TextSetting {
  IdentityField field;
  std::string_view key;
  std::optional<std::string> GitIdentity::* read;
  std::optional<std::string> SetIdentityRequest::* write;
};

// The row order is also the order of writing: when user.email fails, user.name is already written
// and gpg.format is not yet touched.
constexpr std::array<TextSetting, 5> text_settings = {{
    {IdentityField::name, "user.name", &GitIdentity::name, &SetIdentityRequest::name},
    {IdentityField::email, "user.email", &GitIdentity::email, &SetIdentityRequest::email},
    {IdentityField::signing_key, "user.signingkey", &GitIdentity::signing_key, &SetIdentityRequest::signing_key},
    {IdentityField::signing_format, "gpg.format", &GitIdentity::signing_format, &SetIdentityRequest::signing_format},
    {IdentityField::ssh_key_path, "gpg.ssh.allowedSignersFile", &GitIdentity::ssh_key_path,
     &SetIdentityRequest::ssh_key_path},
}};

// Only a command that ran and ended with status 1 counts. Another kind of error, or another
// status, stays a real failure for the caller to report.
bool not_set(const GitError& error) {
  const auto* failed = std::get_if<GitError::CommandFailed>(&error.value);
  return failed != nullptr && failed->status == key_not_found;
}

// Keeps only the display text of the failure, behind the code; its original kind and exit status
// are not passed on.
GitError save_failed(const GitError& error) {
  return invalid_input("PELMOR_ERROR_IDENTITY_SAVE_FAILED: " + display_text(error));
}

// --unset-all removes each value of a key that is listed several times. Allowing exit code 5 makes
// clearing an absent setting a success, so a clear can be repeated.
std::expected<void, GitError> unset(const fs::path& folder, IdentityScope scope, std::string_view key) {
  auto done = run_git({.kind = GitRunKind::requested,
                       .arguments = {"config", std::string(scope_option(scope)), "--unset-all", std::string(key)},
                       .working_directory = folder,
                       .allowed_exit_codes = {nothing_to_unset}});
  if (!done) return std::unexpected(save_failed(done.error()));
  return {};
}

std::expected<void, GitError> set(const fs::path& folder, IdentityScope scope, std::string_view key,
                                  std::string value) {
  // git config takes the word after the key as the value, even one that starts with '-'.
  auto done = run_git({.kind = GitRunKind::requested,
                       .arguments = {"config", std::string(scope_option(scope)), std::string(key), std::move(value)},
                       .working_directory = folder});
  if (!done) return std::unexpected(save_failed(done.error()));
  return {};
}

}  // namespace

std::expected<GitIdentity, GitError> get_identity(const IdentityRequest& request) {
  auto folder = scope_working_folder(request.repo_path, request.scope);
  if (!folder) return std::unexpected(std::move(folder.error()));
  const std::string scope(scope_option(request.scope));
  GitIdentity identity;
  for (const TextSetting& setting : text_settings) {
    // Exit code 1 is not allowed here, so an unset key arrives as an error and is told apart from
    // a key that is set to an empty text.
    auto value = run_git({.kind = GitRunKind::read,
                          .arguments = {"config", scope, "--no-includes", "--get", std::string(setting.key)},
                          .working_directory = *folder});
    if (!value && not_set(value.error())) continue;
    if (!value) return std::unexpected(std::move(value.error()));
    identity.*setting.read = std::move(*value);
  }
  // Exit code 1 is allowed here, unlike above: an unset key gives empty output. --bool makes git
  // write each accepted spelling as "true" or "false", so a stored "yes" reads as "true".
  auto signing =
      run_git({.kind = GitRunKind::read,
               .arguments = {"config", scope, "--no-includes", "--bool", "--get", std::string(commit_signing_key)},
               .working_directory = *folder,
               .allowed_exit_codes = {key_not_found}});
  if (!signing) return std::unexpected(std::move(signing.error()));
  const std::string_view enabled = trim(*signing);
  // An unset key leaves the field absent rather than false, so the caller can tell "not set in
  // this scope" from "switched off".
  if (!enabled.empty()) identity.commit_signing_enabled = enabled == "true";
  return identity;
}

std::expected<OperationResult, GitError> set_identity(const SetIdentityRequest& request) {
  auto folder = scope_working_folder(request.repo_path, request.scope);
  if (!folder) return std::unexpected(std::move(folder.error()));
  const auto cleared = [&request](IdentityField field) {
    return std::ranges::find(request.clear_fields, field) != request.clear_fields.end();
  };
  for (const TextSetting& setting : text_settings) {
    const std::optional<std::string>& value = request.*setting.write;
    // A default-made result is a success, so a field that is neither cleared nor given passes the
    // check below with its key left as it is.
    std::expected<void, GitError> done;
    // Clearing wins over a value sent for the same field. White space is trimmed only for this
    // test: "  " removes the key, while " Ann " is passed on with its blanks.
    if (cleared(setting.field) || (value && support::trim_white_space(*value).empty())) {
      done = unset(*folder, request.scope, setting.key);
    } else if (value) {
      done = set(*folder, request.scope, setting.key, *value);
    }
    if (!done) return std::unexpected(std::move(done.error()));
  }
  std::expected<void, GitError> signing;
  if (cleared(IdentityField::commit_signing_enabled)) {
    signing = unset(*folder, request.scope, commit_signing_key);
  } else if (request.commit_signing_enabled) {
    // An explicit false is written as "false", not removed: it then overrides a wider scope, whose
    // value would apply again after an unset.
    signing = set(*folder, request.scope, commit_signing_key, *request.commit_signing_enabled ? "true" : "false");
  }
  if (!signing) return std::unexpected(std::move(signing.error()));
  return OperationResult{.message = "Git identity updated",
                         .repo_path = path_to_string(*folder),
                         .backend_used = std::string(cli_backend_label)};
}

}  // namespace pelmor::git
