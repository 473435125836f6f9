#pragma once
// A complete local copy: git clones the source with its submodules into the staging folder, and
// the finished clone becomes the destination by one rename that never replaces what is there.

#include <optional>
#include <string>
#include <string_view>

#include "git/local_copy/copy_support.h"

namespace pelmor::git::local_copy {

// The destination has been checked to be absent. Every failure removes the staging folder; the
// destination comes into being only through the final rename.
LocalCopyOutcome run_complete_repository_copy(std::string_view source, std::string_view destination,
                                              const git::ProgressSink& progress, const OperationCancel& cancel,
                                              const std::optional<std::string>& branch);

}  // namespace pelmor::git::local_copy
