#pragma once
// The avatar source that serves every repository, whatever its remotes, while the user has chosen it.

#include <string>

namespace pelmor::avatar {

struct LibravatarProvider {
  std::string origin = "https://seccdn.libravatar.org";  // the service's secure avatar origin
};

}  // namespace pelmor::avatar
