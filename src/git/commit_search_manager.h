#pragma once
// The running commit searches, one per window.

#include <memory>
#include <string_view>

#include "support/window_operations.h"

namespace pelmor::git {

struct CommitSearchManager {
  static constexpr std::string_view managed_name = "CommitSearchManager";
  std::shared_ptr<support::WindowOperations> searches = std::make_shared<support::WindowOperations>();
};

}  // namespace pelmor::git
