#include "submodule_path.h"

#include <algorithm>
#include <string_view>

#include "support/ascii_characters.h"

namespace pelmor::git {

bool is_submodule_path_inside_repository(std::string_view path) {
  if (path.empty() || path.starts_with('/')) return false;
  for (std::size_t start = 0; start <= path.size();) {
    const auto end = std::min(path.find('/', start), path.size());
    const std::string_view component = path.substr(start, end - start);
    if (component == "..") return false;
    // git refuses ".git" in any letter case as a component of a path it checks out.
    if (support::equals_ignoring_ascii_case(component, ".git")) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace pelmor::git
