/*
 * Uses the lookup that reports through an error code, so failure ends in /tmp, not an exception.
 */
#include "temporary_directory.h"

#include <system_error>

namespace pelmor::support {

std::filesystem::path temporary_directory() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error || folder.empty()) return "/tmp";
  return folder;
}

}  // namespace pelmor::support
