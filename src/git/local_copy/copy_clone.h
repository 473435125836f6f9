#pragma once
// The git clone of a local copy: the whole source with its submodules into a folder of the staging
// folder, each line git writes on its standard error sent to the page as "externalOutput".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "git/local_copy/copy_support.h"

namespace pelmor::git::local_copy {

// `[-c protocol.file.allow=always] clone --progress [--branch <b>] [--recurse-submodules] -- <source>
// <target>`. A local source (an existing folder, or a file:// URL of this machine naming one) may
// name its submodules by local paths, which git refuses by default; any other source keeps git's
// own policy. Failures are "gitFailure" with the target as path ("cancelled" once the flag is set,
// git's whole group ended first).
LocalCopyStep run_local_copy_git_clone(std::string_view source, const std::filesystem::path& target,
                                       const std::optional<std::string>& branch, bool submodules,
                                       const git::ProgressSink& progress, const OperationCancel& cancel);

}  // namespace pelmor::git::local_copy
