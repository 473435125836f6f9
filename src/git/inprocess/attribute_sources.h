#pragma once
// Whether any attribute file can speak for a set of paths. Each attribute look-up of the library
// walks every folder up from the path and checks each attribute file again, which costs far more
// than counting a file's lines; without any such file every attribute is unspecified, so the
// look-ups can be left out.

#include <git2.h>

#include <string>
#include <vector>

#include "index_file.h"

namespace pelmor::git::inprocess {

// Whether an attribute file the library reads for `paths` exists: the system's, core.attributesFile
// or the user's own, the repository's info/attributes, or a .gitattributes in the work tree or the
// index in one of the folders on the way to a path. `config` is the repository's configuration.
bool attribute_files_exist(git_repository& repository, git_config& config, const IndexFile& index,
                           const std::vector<std::string>& paths);

}  // namespace pelmor::git::inprocess
