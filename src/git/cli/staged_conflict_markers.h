#pragma once
// Files whose conflict was marked resolved (staged) while conflict markers are still in them. git
// takes any content as the resolution, so a "Resolve" on a file that still holds <<<<<<< would
// otherwise read as done.

#include <filesystem>
#include <vector>

#include "git/records/status_replies.h"

namespace pelmor::git {

// Of the paths git remembers as resolved in this index (its resolve-undo record), those whose staged
// content adds conflict markers over HEAD, with the number of marker lines git's check finds, in
// git's order. Empty when there are none or git cannot tell.
std::vector<MarkedFile> staged_conflict_markers(const std::filesystem::path& repository);

}  // namespace pelmor::git
