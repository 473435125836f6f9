#pragma once
// The running commit of the main window, the only window that commits: closing it, which also
// quits the program, ends the commit's git and every hook it started.

#include <memory>
#include <string_view>

#include "support/window_operations.h"

namespace pelmor::git {

struct CommitRunManager {
  static constexpr std::string_view managed_name = "CommitRunManager";
  std::shared_ptr<support::WindowOperations> commits = std::make_shared<support::WindowOperations>();
};

}  // namespace pelmor::git
