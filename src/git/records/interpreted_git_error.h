#pragma once
// The explanation of a failed Git step that operation replies carry: a category, a one-line
// summary, the actions the front end offers for it and how sure the guess is. The command-line
// backend makes them (git/cli/error_interpretation.h); this is their wire form.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "support/record_description.h"

namespace pelmor::git {

// The kind of a failure. Written in kebab case ("non-fast-forward"), in this order.
enum class GitErrorCategory {
  auth,
  network,
  non_fast_forward,
  no_upstream,
  upstream_missing,
  conflict_in_progress,
  index_lock,
  repo_state,
  unmerged_branch_delete,
  invalid_input,     // no rule gives it; part of the type for the front end
  tool_unavailable,  // likewise
  permission,
  remote_missing,  // the remote's address holds no repository
  other,
};

// Which backend failed.
enum class GitBackendSource {
  GitCli,             // written "git-cli"
  RepositoryLibrary,  // written as in_process_backend_label
};

// The label of the command-line backend in replies.
inline constexpr std::string_view cli_backend_label = "git-cli";
// The label of the in-process backend (the repository library) in replies and error texts. The
// name "gix" is the one the pages, stored result logs and replies have always carried for this
// backend, whatever library it reads with; the C++ names that carry it (`GixGitHandler`,
// `*_with_gix`, `interpret_gix_error`) mean "the in-process reader" and nothing more.
inline constexpr std::string_view in_process_backend_label = "gix";

// A failure explained for the user; part of operation replies.
struct InterpretedGitError {
  GitErrorCategory category = GitErrorCategory::other;
  std::string summary;                         // one sentence, or a front-end code
  std::vector<std::string> suggested_actions;  // action identifiers, most preferred first
  float confidence = 0;                        // 0 to 1, written in the shortest form of a float
  GitBackendSource backend = GitBackendSource::GitCli;
  std::string raw_message;               // what the failing backend said; passwords in URLs redacted
  std::optional<std::string> operation;  // the Git operation ("push", "delete-branch"), when known

  friend bool operator==(const InterpretedGitError&, const InterpretedGitError&) = default;
};

constexpr auto json_description(std::type_identity<GitErrorCategory>) {
  using enum GitErrorCategory;
  return support::enumeration<GitErrorCategory>({{auth, "auth"},
                                                 {network, "network"},
                                                 {non_fast_forward, "non-fast-forward"},
                                                 {no_upstream, "no-upstream"},
                                                 {upstream_missing, "upstream-missing"},
                                                 {conflict_in_progress, "conflict-in-progress"},
                                                 {index_lock, "index-lock"},
                                                 {repo_state, "repo-state"},
                                                 {unmerged_branch_delete, "unmerged-branch-delete"},
                                                 {invalid_input, "invalid-input"},
                                                 {tool_unavailable, "tool-unavailable"},
                                                 {permission, "permission"},
                                                 {remote_missing, "remote-missing"},
                                                 {other, "other"}});
}

constexpr auto json_description(std::type_identity<GitBackendSource>) {
  using enum GitBackendSource;
  return support::enumeration<GitBackendSource>(
      {{GitCli, cli_backend_label}, {RepositoryLibrary, in_process_backend_label}});
}

constexpr auto json_description(std::type_identity<InterpretedGitError>) {
  using R = InterpretedGitError;
  using support::field;
  using support::null_when_absent;
  return support::record<R>("InterpretedGitError", field("category", &R::category), field("summary", &R::summary),
                            field("suggestedActions", &R::suggested_actions), field("confidence", &R::confidence),
                            field("backend", &R::backend), field("rawMessage", &R::raw_message),
                            field("operation", &R::operation, null_when_absent));
}

// The wire names, for texts that name a category or a backend.
constexpr std::string_view git_error_category_name(GitErrorCategory category) {
  return support::description_of<GitErrorCategory>.wire_names[static_cast<std::size_t>(category)];
}
constexpr std::string_view git_backend_source_name(GitBackendSource backend) {
  return support::description_of<GitBackendSource>.wire_names[static_cast<std::size_t>(backend)];
}

}  // namespace pelmor::git
