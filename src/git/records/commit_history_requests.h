#pragma once
// The argument record of a page of history, read from the argument `request` in object or array
// form and never written, and the bounds of the page it asks for. The record checks only the types;
// the command decides whether the path is a repository.

#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>

#include "git/records/commit_log_scope.h"
#include "settings/settings_enumerations.h"
#include "support/record_description.h"

namespace pelmor::git {

// A page of history (get_commit_history). Use commit_history_limit and commit_history_offset for
// the page's bounds.
struct CommitHistoryRequest {
  std::string repo_path;
  std::optional<std::size_t> limit;
  std::optional<std::string> after_hash;  // the row before `offset`, as the page before ended
  std::optional<std::size_t> offset;
  // Replaced by the stored setting before the history is read.
  settings::CommitDateMode commit_date_mode = settings::CommitDateMode::author_date;
  CommitLogScope scope = CommitLogScope::current_checkout;
  bool topo_order = false;
};

// The most rows a history page holds: 100 when the request names no limit, and never fewer than 1
// nor more than 5000.
std::size_t commit_history_limit(const CommitHistoryRequest& request);
// The commits skipped before a history page's first row: 0 when the request names none.
std::size_t commit_history_offset(const CommitHistoryRequest& request);

constexpr auto json_description(std::type_identity<CommitHistoryRequest>) {
  using R = CommitHistoryRequest;
  using support::field;
  using support::OptionalSizeCodec;
  // Null allowed; the array form still carries the element.
  constexpr support::FieldRules optional{.read = support::ReadRule::optional};
  return support::record<R>(
      "CommitHistoryRequest", field("repoPath", &R::repo_path), field<OptionalSizeCodec>("limit", &R::limit, optional),
      field("afterHash", &R::after_hash, optional), field<OptionalSizeCodec>("offset", &R::offset, optional),
      field("commitDateMode", &R::commit_date_mode, support::defaulted), field("scope", &R::scope, support::defaulted),
      field("topoOrder", &R::topo_order, support::defaulted));
}

}  // namespace pelmor::git

// Read once, in commit_history_requests.cpp, for the command that takes it.
namespace pelmor::support {
extern template Decoded<git::CommitHistoryRequest> read_json(const nlohmann::json&);
}  // namespace pelmor::support
