#pragma once
// The running signing-key listings, one per window, and how long one may take.

#include <chrono>
#include <memory>
#include <string_view>

#include "support/window_operations.h"

namespace pelmor::git {

struct GpgKeyListingManager {
  static constexpr std::string_view managed_name = "GpgKeyListingManager";
  std::shared_ptr<support::WindowOperations> listings = std::make_shared<support::WindowOperations>();
  std::chrono::milliseconds time_limit = std::chrono::seconds(15);
};

}  // namespace pelmor::git
