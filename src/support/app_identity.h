#pragma once
// Who the program is: fixed when it is built.

#include <string_view>

namespace pelmor::support {

struct AppIdentity {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;  // also names the configuration folder
  std::string_view description;
  std::string_view package_name;
  std::string_view authors;
};

inline constexpr AppIdentity app_identity{
    .product_name = "Pelmor",
    .version = "0.15.1",
    .identifier = "com.dovek.pelmor",
    .description = "A cross-platform Git client",
    .package_name = "pelmor",
    .authors = "dovek",
};

}  // namespace pelmor::support
