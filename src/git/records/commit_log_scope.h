#pragma once
// Which commits a history page or a commit search walks; both requests carry it.

#include <type_traits>

#include "support/record_description.h"

namespace pelmor::git {

enum class CommitLogScope {
  current_checkout,  // those reachable from the head
  all_refs,          // those of every local branch, tag and remote-tracking branch, always in topological order
};

constexpr auto json_description(std::type_identity<CommitLogScope>) {
  using enum CommitLogScope;
  return support::enumeration<CommitLogScope>({{current_checkout, "currentCheckout"}, {all_refs, "allRefs"}});
}

}  // namespace pelmor::git
