#pragma once
// The avatar endpoints of the test build, which a loopback server can stand in for.

namespace pelmor::avatar {
struct AvatarEndpoints;
}

namespace pelmor::commands {

// The public avatar endpoints, with the forge host (any port) that PELMOR_TEST_AVATAR_FORGE names
// and the certificate authority that PELMOR_TEST_AVATAR_CA names, so that a loopback server over
// HTTPS can stand in for a repository's forge. They come with the environment: the Log looks
// avatars up as soon as it opens, before a test could call a command.
avatar::AvatarEndpoints test_avatar_endpoints();

}  // namespace pelmor::commands
