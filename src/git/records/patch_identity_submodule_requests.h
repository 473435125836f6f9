#pragma once
// The argument records of the commands that check, apply and write patch files, read and change the
// identity and signing settings of one configuration scope, and work on submodules. Each is read
// from the argument `request` in object or array form and never written. The records hold the
// values as received; the commands trim, check and normalise them.

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "support/record_description.h"

namespace pelmor::git {

// A patch file to check or apply (check_patch_file, import_patch_file).
struct ImportPatchRequest {
  std::string repo_path;
  std::string patch_path;
  bool three_way = false;  // import_patch_file: fall back to a three-way merge where the patch does not apply
};

// Which changes of the working copy export_patch_file writes.
enum class ExportPatchScope {
  staged,    // the index against the head commit
  unstaged,  // the working tree against the index, and every untracked file as a new file
  all,       // the staged changes, then the unstaged ones
  selected,  // the entries of `files`: first the staged ones, then the unstaged ones
};

// One file of a "selected" export.
struct ExportPatchFileSelection {
  std::string path;     // relative to the repository's top folder
  bool staged = false;  // true: its staged change; false: its unstaged change (the whole file when untracked)
};

// The working-copy changes to write into one patch file (export_patch_file).
struct ExportPatchRequest {
  std::string repo_path;
  std::string patch_path;  // written whole
  ExportPatchScope scope = ExportPatchScope::staged;
  std::vector<ExportPatchFileSelection> files;  // used by the "selected" scope only
};

// The commits whose changes go into one patch file (export_commit_patch_file); each commit is
// diffed against its first parent, and the last entry's diff is written first.
struct ExportCommitPatchRequest {
  std::string repo_path;
  std::string patch_path;
  std::vector<std::string> commit_hashes;  // the command refuses an empty list
};

// A configuration scope.
enum class IdentityScope {
  local,   // the repository's own configuration
  global,  // the user's global configuration
};

// One identity setting, as `clearFields` names it; each stands for the field of the same key.
enum class IdentityField { name, email, signing_key, signing_format, ssh_key_path, commit_signing_enabled };

// The scope whose identity is read, or whose allowed-signers setup is checked or completed
// (get_identity, get_ssh_allowed_signer_status, add_ssh_signing_key_to_allowed_signers).
struct IdentityRequest {
  std::string repo_path;  // with the global scope it may be blank: the commands then work from the current folder
  IdentityScope scope = IdentityScope::local;
};

// The identity settings to change in one scope (set_identity). A setting named in `clear_fields`
// is removed whatever its field holds; an empty field leaves it unchanged; a blank text removes it.
struct SetIdentityRequest {
  std::string repo_path;
  IdentityScope scope = IdentityScope::local;
  std::optional<std::string> name;             // user.name
  std::optional<std::string> email;            // user.email
  std::optional<std::string> signing_key;      // user.signingkey
  std::optional<std::string> signing_format;   // gpg.format
  std::optional<std::string> ssh_key_path;     // gpg.ssh.allowedSignersFile
  std::optional<bool> commit_signing_enabled;  // commit.gpgsign
  std::vector<IdentityField> clear_fields;
};

// One submodule to act on (submodule_init, _update, _sync, _fetch, _pull, _prepare_update).
struct SubmoduleActionRequest {
  std::string repo_path;   // the parent repository
  std::string path;        // the submodule's path in it
  bool recursive = false;  // also the submodules nested inside it
};

// The preview of submodule_prepare_update handed back to apply it (submodule_apply_update); the
// command refuses it as stale when a field from `remote` on differs from a fresh preview.
struct SubmoduleApplyRequest {
  std::string repo_path;
  std::string path;
  bool recursive = false;  // defaulted in the object form only: the array form needs every element
  std::string remote;
  std::string branch;
  std::optional<std::string> current_commit;      // checked out in the submodule at preview time
  std::optional<std::string> index_commit;        // recorded in the parent's index
  std::optional<std::string> parent_head_commit;  // recorded in the parent's head commit
  std::string target_commit;
  std::string configuration_token;  // the preview's fingerprint, passed back unchanged
};

// Optional fields of these records: absent or null leaves them empty, and the array form needs them.
inline constexpr support::FieldRules patch_identity_optional{.read = support::ReadRule::optional};

constexpr auto json_description(std::type_identity<ImportPatchRequest>) {
  using R = ImportPatchRequest;
  using support::field;
  return support::record<R>("ImportPatchRequest", field("repoPath", &R::repo_path), field("patchPath", &R::patch_path),
                            field("threeWay", &R::three_way, support::defaulted));
}

constexpr auto json_description(std::type_identity<ExportPatchScope>) {
  using enum ExportPatchScope;
  return support::enumeration<ExportPatchScope>(
      {{staged, "staged"}, {unstaged, "unstaged"}, {all, "all"}, {selected, "selected"}});
}

constexpr auto json_description(std::type_identity<ExportPatchFileSelection>) {
  using R = ExportPatchFileSelection;
  using support::field;
  return support::record<R>("ExportPatchFileSelection", field("path", &R::path), field("staged", &R::staged));
}

constexpr auto json_description(std::type_identity<ExportPatchRequest>) {
  using R = ExportPatchRequest;
  using support::field;
  return support::record<R>("ExportPatchRequest", field("repoPath", &R::repo_path), field("patchPath", &R::patch_path),
                            field("scope", &R::scope), field("files", &R::files, support::defaulted));
}

constexpr auto json_description(std::type_identity<ExportCommitPatchRequest>) {
  using R = ExportCommitPatchRequest;
  using support::field;
  return support::record<R>("ExportCommitPatchRequest", field("repoPath", &R::repo_path),
                            field("patchPath", &R::patch_path),
                            field("commitHashes", &R::commit_hashes, support::defaulted));
}

constexpr auto json_description(std::type_identity<IdentityScope>) {
  using enum IdentityScope;
  return support::enumeration<IdentityScope>(
      {{local, "Local"}, {global, "Global"}},
      {{local, "Local"}, {local, "local"}, {global, "Global"}, {global, "global"}});
}

constexpr auto json_description(std::type_identity<IdentityField>) {
  using enum IdentityField;
  return support::enumeration<IdentityField>({{name, "name"},
                                              {email, "email"},
                                              {signing_key, "signingKey"},
                                              {signing_format, "signingFormat"},
                                              {ssh_key_path, "sshKeyPath"},
                                              {commit_signing_enabled, "commitSigningEnabled"}});
}

constexpr auto json_description(std::type_identity<IdentityRequest>) {
  using R = IdentityRequest;
  using support::field;
  return support::record<R>("IdentityRequest", field("repoPath", &R::repo_path), field("scope", &R::scope));
}

constexpr auto json_description(std::type_identity<SetIdentityRequest>) {
  using R = SetIdentityRequest;
  using support::field;
  constexpr auto optional = patch_identity_optional;
  return support::record<R>("SetIdentityRequest", field("repoPath", &R::repo_path), field("scope", &R::scope),
                            field("name", &R::name, optional), field("email", &R::email, optional),
                            field("signingKey", &R::signing_key, optional),
                            field("signingFormat", &R::signing_format, optional),
                            field("sshKeyPath", &R::ssh_key_path, optional),
                            field("commitSigningEnabled", &R::commit_signing_enabled, optional),
                            field("clearFields", &R::clear_fields, support::defaulted));
}

constexpr auto json_description(std::type_identity<SubmoduleActionRequest>) {
  using R = SubmoduleActionRequest;
  using support::field;
  return support::record<R>("SubmoduleActionRequest", field("repoPath", &R::repo_path), field("path", &R::path),
                            field("recursive", &R::recursive, support::defaulted));
}

constexpr auto json_description(std::type_identity<SubmoduleApplyRequest>) {
  using R = SubmoduleApplyRequest;
  using support::field;
  constexpr auto optional = patch_identity_optional;
  return support::record<R>(
      "SubmoduleApplyRequest", field("repoPath", &R::repo_path), field("path", &R::path),
      field("recursive", &R::recursive, {.read = support::ReadRule::defaulted}), field("remote", &R::remote),
      field("branch", &R::branch), field("currentCommit", &R::current_commit, optional),
      field("indexCommit", &R::index_commit, optional), field("parentHeadCommit", &R::parent_head_commit, optional),
      field("targetCommit", &R::target_commit), field("configurationToken", &R::configuration_token));
}

}  // namespace pelmor::git

// Read once, in patch_identity_submodule_requests.cpp, for every command that takes these records.
namespace pelmor::support {
extern template Decoded<git::ImportPatchRequest> read_json(const nlohmann::json&);
extern template Decoded<git::ExportPatchRequest> read_json(const nlohmann::json&);
extern template Decoded<git::ExportCommitPatchRequest> read_json(const nlohmann::json&);
extern template Decoded<git::IdentityRequest> read_json(const nlohmann::json&);
extern template Decoded<git::SetIdentityRequest> read_json(const nlohmann::json&);
extern template Decoded<git::SubmoduleActionRequest> read_json(const nlohmann::json&);
extern template Decoded<git::SubmoduleApplyRequest> read_json(const nlohmann::json&);
}  // namespace pelmor::support
