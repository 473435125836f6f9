#pragma once
// Commands that exist only in the test build, so end-to-end tests can reach the shell's mechanisms
// before the real commands use them. The shipped program has none of them.

#include "ipc/command_registry.h"

namespace pelmor::avatar {
struct AvatarEndpoints;
}

namespace pelmor::commands {

void register_test_hooks(CommandRegistry& registry);

// The public avatar endpoints, with the forge host (any port) that PELMOR_TEST_AVATAR_FORGE names
// and the certificate authority that PELMOR_TEST_AVATAR_CA names, so that a loopback server over
// HTTPS can stand in for a repository's forge. They come with the environment: the Log looks
// avatars up as soon as it opens, before a test could call a command.
avatar::AvatarEndpoints test_avatar_endpoints();

}  // namespace pelmor::commands
