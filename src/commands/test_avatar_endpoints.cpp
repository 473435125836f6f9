/*
 * Builds the endpoint set from its defaults plus two environment variables, either of which
 * changes nothing when unset or empty.
 */
#include "commands/test_avatar_endpoints.h"

#include <cstdlib>

#include "avatar/avatar_endpoints.h"

namespace pelmor::commands {

avatar::AvatarEndpoints test_avatar_endpoints() {
  avatar::AvatarEndpoints endpoints;
  if (const char* host = std::getenv("PELMOR_TEST_AVATAR_FORGE"); host != nullptr && *host != '\0') {
    // One variable fills both lists, whichever forge the server imitates.
    endpoints.forgejo_hosts.emplace_back(host);
    endpoints.gitlab_hosts.emplace_back(host);
  }
  if (const char* authority = std::getenv("PELMOR_TEST_AVATAR_CA"); authority != nullptr && *authority != '\0') {
    endpoints.certificate_authority = authority;
  }
  return endpoints;
}

}  // namespace pelmor::commands
