#pragma once
// The rows of the branch, tag, remote and stash lists (get_branches, get_tags, get_remotes,
// stash_list). Only ever written, as arrays of rows; every optional field is written as null.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "support/record_description.h"

namespace pelmor::git {

// Where a branch's upstream stands.
enum class UpstreamStatus {
  tracked,  // configured and present
  none,     // no upstream; always for a remote-tracking branch
  missing,  // configured, its remote-tracking branch gone
};

// A local or remote-tracking branch.
struct BranchInfo {
  std::string name;  // short name; a remote-tracking branch as "origin/main"
  bool is_current = false;
  bool is_remote = false;               // under refs/remotes/
  std::optional<std::string> upstream;  // the configured upstream's short name
  UpstreamStatus upstream_status = UpstreamStatus::none;
  std::uint32_t ahead = 0;   // 0 unless tracked
  std::uint32_t behind = 0;  // 0 unless tracked
};

// A tag; the list is sorted by name in version order, highest first.
struct TagInfo {
  std::string name;
  std::string hash;                    // short hash of what the reference names (the tag object when annotated)
  std::optional<std::string> message;  // the subject Git reports for it, trimmed; absent when empty
};

// A configured remote.
struct RemoteInfo {
  std::string name;
  std::string url;  // the first URL Git lists for it: its fetch URL
};

// A stash entry.
struct StashEntry {
  std::uint32_t index = 0;  // the number in its reflog name; 0 is the most recent
  std::string message;      // its subject as Git lists it, trimmed
  std::string short_hash;
};

constexpr auto json_description(std::type_identity<UpstreamStatus>) {
  using enum UpstreamStatus;
  return support::enumeration<UpstreamStatus>({{tracked, "tracked"}, {none, "none"}, {missing, "missing"}});
}

constexpr auto json_description(std::type_identity<BranchInfo>) {
  using R = BranchInfo;
  using support::field;
  return support::record<R>(
      "BranchInfo", field("name", &R::name), field("isCurrent", &R::is_current), field("isRemote", &R::is_remote),
      field("upstream", &R::upstream, support::null_when_absent), field("upstreamStatus", &R::upstream_status),
      field("ahead", &R::ahead), field("behind", &R::behind));
}

constexpr auto json_description(std::type_identity<TagInfo>) {
  using R = TagInfo;
  using support::field;
  return support::record<R>("TagInfo", field("name", &R::name), field("hash", &R::hash),
                            field("message", &R::message, support::null_when_absent));
}

constexpr auto json_description(std::type_identity<RemoteInfo>) {
  using R = RemoteInfo;
  using support::field;
  return support::record<R>("RemoteInfo", field("name", &R::name), field("url", &R::url));
}

constexpr auto json_description(std::type_identity<StashEntry>) {
  using R = StashEntry;
  using support::field;
  return support::record<R>("StashEntry", field("index", &R::index), field("message", &R::message),
                            field("shortHash", &R::short_hash));
}

}  // namespace pelmor::git

// Written once, in reference_replies.cpp, for the commands that answer with these lists.
namespace pelmor::support {
extern template std::string write_json(const std::vector<git::BranchInfo>&);
extern template std::string write_json(const std::vector<git::TagInfo>&);
extern template std::string write_json(const std::vector<git::RemoteInfo>&);
extern template std::string write_json(const std::vector<git::StashEntry>&);
}  // namespace pelmor::support
