#pragma once
// The running signing-key listings, one per window.

#include <memory>
#include <string_view>

#include "support/window_operations.h"

namespace pelmor::git {

struct GpgKeyListingManager {
  static constexpr std::string_view managed_name = "GpgKeyListingManager";
  std::shared_ptr<support::WindowOperations> listings = std::make_shared<support::WindowOperations>();
};

}  // namespace pelmor::git
