#pragma once
// The running commit searches, one per window.

#include <memory>
#include <string_view>

#include "git/commit_search/search_registry.h"

namespace pelmor::git {

struct CommitSearchManager {
  static constexpr std::string_view managed_name = "CommitSearchManager";
  std::shared_ptr<commit_search::SearchRegistry> searches = std::make_shared<commit_search::SearchRegistry>();
};

}  // namespace pelmor::git
