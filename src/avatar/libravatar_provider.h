#pragma once
// The avatar source that serves every repository, whatever its remotes, while the user has chosen
// it: Libravatar's picture for the MD5 digest of the address, 64 pixels, none when it has none.

#include <optional>
#include <string>
#include <string_view>

#include "avatar/avatar_endpoints.h"
#include "avatar/avatar_http.h"
#include "avatar/avatar_provider.h"

namespace pelmor::avatar {

class LibravatarProvider final : public AvatarProvider {
 public:
  explicit LibravatarProvider(const AvatarEndpoints& endpoints = {});

  // `email` as the service normalised it (trimmed, lower case).
  std::optional<std::string> fetch(std::string_view email) const override;

  const std::string& origin() const { return origin_; }

 private:
  std::string origin_;
  AvatarClient client_;
};

}  // namespace pelmor::avatar
