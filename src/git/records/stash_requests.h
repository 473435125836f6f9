#pragma once
// The argument records of the stash commands. Each is read from the argument `request` in object or
// array form and never written. The records check only the types; the commands decide whether an
// entry exists or a message is blank.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "support/record_description.h"

namespace pelmor::git {

// One stash entry to apply, pop or drop (stash_apply, stash_pop, stash_drop).
struct StashRequest {
  std::string repo_path;
  std::uint32_t stash_index = 0;  // 0 is the newest entry
};

// A new stash entry (stash).
struct StashPushRequest {
  std::string repo_path;
  std::optional<std::string> message;  // trimmed by the command; blank counts as empty
  bool include_untracked = false;
  std::vector<std::string> paths;  // empty: every change
};

constexpr auto json_description(std::type_identity<StashRequest>) {
  using R = StashRequest;
  using support::field;
  return support::record<R>("StashRequest", field("repoPath", &R::repo_path), field("stashIndex", &R::stash_index));
}

constexpr auto json_description(std::type_identity<StashPushRequest>) {
  using R = StashPushRequest;
  using support::field;
  // Null allowed; the array form still carries the element.
  constexpr support::FieldRules optional{.read = support::ReadRule::optional};
  return support::record<R>("StashPushRequest", field("repoPath", &R::repo_path),
                            field("message", &R::message, optional), field("includeUntracked", &R::include_untracked),
                            field("paths", &R::paths));
}

}  // namespace pelmor::git

// Read once, in stash_requests.cpp, for every command that takes these records.
namespace pelmor::support {
extern template Decoded<git::StashRequest> read_json(const nlohmann::json&);
extern template Decoded<git::StashPushRequest> read_json(const nlohmann::json&);
}  // namespace pelmor::support
