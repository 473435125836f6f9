#pragma once
// The checks of a local copy's request before anything is written: the branch, the source, the
// destination and whether the two overlap. They read the file system and, for the branch, run
// `git check-ref-format`; none of them writes anything. The texts come trimmed.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "git/local_copy/copy_support.h"

namespace pelmor::git::local_copy {

// None for an absent or blank branch, else the trimmed name once `git check-ref-format --branch`
// accepts it. "invalidBranch" for a name starting with '-', one git refuses, and a git that cannot
// be started (the cause as detail).
std::expected<std::optional<std::string>, git::LocalCopyError> normalise_local_copy_branch(
    const std::optional<std::string>& branch);

// "invalidSource" without a path for an empty source, one starting with '-' or holding a control
// character; with the source as path when it exists and is not a folder.
LocalCopyStep validate_local_copy_source(std::string_view source);

// "invalidDestination" for an empty destination, for a symbolic link (its target in the detail),
// for one that exists and is no folder, and from canonical_destination_path.
LocalCopyStep validate_destination_path(std::string_view destination);

// The destination made absolute with every link resolved: itself when it exists, else its parent
// (as written, "." without one) resolved by realpath and joined with its last name.
std::expected<std::filesystem::path, git::LocalCopyError> canonical_destination_path(std::string_view destination);

// The folder a local source names: a "file://" URL whose host is empty or "localhost", its path
// percent-decoded, or a path; none when that names no existing folder (the source is then cloned).
std::optional<std::filesystem::path> resolve_source_path(std::string_view source);

// "overlappingPaths" (with the destination as requested) when the two resolve to one folder or
// one lies inside the other, compared by whole components.
LocalCopyStep validate_source_destination_overlap(std::string_view source, std::string_view destination);

// The three checks above, then "destinationExists" when anything is at the destination.
LocalCopyStep validate_complete_repository_copy_request(std::string_view source, std::string_view destination);

// The destination's parent as written, or "." when it has none.
std::filesystem::path destination_base_folder(std::string_view destination);

}  // namespace pelmor::git::local_copy
