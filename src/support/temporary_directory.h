#pragma once
// Where this program puts files that live no longer than a run.

#include <filesystem>

namespace pelmor::support {

// The system's folder for temporary files: the one TMPDIR (or TMP, TEMP, TEMPDIR) names when it is
// a folder, otherwise /tmp. Never fails, so that a stale TMPDIR cannot stop the program.
std::filesystem::path temporary_directory();

}  // namespace pelmor::support
