#pragma once
// The argument record of a commit search to start, read from the argument `request` in object or
// array form and never written. The record checks only the types; the search refuses a blank query
// or an empty session.

#include <string>
#include <type_traits>

#include "git/records/commit_log_scope.h"
#include "support/record_description.h"

namespace pelmor::git {

// A commit search to start (start_commit_search); it always uses the stored date setting.
struct CommitSearchRequest {
  std::string repo_path;
  std::string query;       // trimmed, matched without regard to letter case; blank is refused by the search
  std::string session_id;  // the page's name for this search; empty is refused by the search
  CommitLogScope scope = CommitLogScope::current_checkout;
  bool topo_order = false;
};

constexpr auto json_description(std::type_identity<CommitSearchRequest>) {
  using R = CommitSearchRequest;
  using support::field;
  return support::record<R>("CommitSearchRequest", field("repoPath", &R::repo_path), field("query", &R::query),
                            field("sessionId", &R::session_id), field("scope", &R::scope, support::defaulted),
                            field("topoOrder", &R::topo_order, support::defaulted));
}

}  // namespace pelmor::git

// Read once, in commit_search_requests.cpp, for the command that takes it.
namespace pelmor::support {
extern template Decoded<git::CommitSearchRequest> read_json(const nlohmann::json&);
}  // namespace pelmor::support
