/*
 * Takes the version from the shared application identity and the commit from a macro set at
 * compile time.
 */
#include "update/build_information.h"

#include "support/app_identity.h"

namespace pelmor::update {

std::string_view build_version() { return support::app_identity.version; }

std::string_view build_commit_hash() { return PELMOR_COMMIT_HASH; }

}  // namespace pelmor::update
