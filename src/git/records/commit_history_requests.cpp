/*
 * Settles the page bounds of a history request and holds the instantiation of its JSON reader.
 */
#include "commit_history_requests.h"

#include <algorithm>
#include "support/json_record.h"

namespace pelmor::git {

namespace {
constexpr std::size_t default_history_limit = 100;
constexpr std::size_t largest_history_limit = 5000;
}  // namespace

std::size_t commit_history_limit(const CommitHistoryRequest& request) {
  // The clamp also covers limits the request names: 0 becomes 1 and 9000 becomes 5000.
  return std::clamp<std::size_t>(request.limit.value_or(default_history_limit), 1, largest_history_limit);
}

std::size_t commit_history_offset(const CommitHistoryRequest& request) { return request.offset.value_or(0); }

}  // namespace pelmor::git

namespace pelmor::support {

template Decoded<git::CommitHistoryRequest> read_json(const nlohmann::json&);

}  // namespace pelmor::support
