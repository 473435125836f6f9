#pragma once
// Keeps a status's file lists free of paths inside submodules, and turns a submodule's change of
// recorded or checked-out commit into one entry of kind "submodule".

#include <vector>

#include "git/records/status_replies.h"

namespace pelmor::git {

// Reconciles the file lists of `status` with its `submodules`; with no submodules it changes
// nothing, otherwise both file lists end up sorted by path (bytewise, stable).
void remove_submodule_file_entries(RepoStatus& status);

// Gives each submodule whose commit changed on this side of the index (`staged`: HEAD against
// the index; otherwise the index against the checked-out commit) an entry with status "A", "D" or
// "M" and kind "submodule", then sorts `files` by path. Conflicted submodules are left alone.
void normalise_gitlink_entries(std::vector<FileStatusItem>& files, const std::vector<SubmoduleStatus>& submodules,
                               bool staged);

}  // namespace pelmor::git
