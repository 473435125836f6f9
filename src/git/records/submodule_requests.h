#pragma once
// The argument records of the commands that work on submodules. Each is read from the argument
// `request` in object or array form and never written. The records hold the values as received;
// the commands trim, check and normalise them.

#include <optional>
#include <string>
#include <type_traits>

#include "support/record_description.h"

namespace pelmor::git {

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

constexpr auto json_description(std::type_identity<SubmoduleActionRequest>) {
  using R = SubmoduleActionRequest;
  using support::field;
  return support::record<R>("SubmoduleActionRequest", field("repoPath", &R::repo_path), field("path", &R::path),
                            field("recursive", &R::recursive, support::defaulted));
}

constexpr auto json_description(std::type_identity<SubmoduleApplyRequest>) {
  using R = SubmoduleApplyRequest;
  using support::field;
  // Absent or null leaves the field empty; the array form needs it.
  constexpr support::FieldRules optional{.read = support::ReadRule::optional};
  return support::record<R>(
      "SubmoduleApplyRequest", field("repoPath", &R::repo_path), field("path", &R::path),
      field("recursive", &R::recursive, {.read = support::ReadRule::defaulted}), field("remote", &R::remote),
      field("branch", &R::branch), field("currentCommit", &R::current_commit, optional),
      field("indexCommit", &R::index_commit, optional), field("parentHeadCommit", &R::parent_head_commit, optional),
      field("targetCommit", &R::target_commit), field("configurationToken", &R::configuration_token));
}

}  // namespace pelmor::git

// Read once, in submodule_requests.cpp, for every command that takes these records.
namespace pelmor::support {
extern template Decoded<git::SubmoduleActionRequest> read_json(const nlohmann::json&);
extern template Decoded<git::SubmoduleApplyRequest> read_json(const nlohmann::json&);
}  // namespace pelmor::support
