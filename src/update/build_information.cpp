#include "update/build_information.h"

#include "context/app_identity.h"

namespace pelmor::update {

std::string_view build_version() { return context::app_identity.version; }

std::string_view build_commit_hash() { return PELMOR_COMMIT_HASH; }

}  // namespace pelmor::update
