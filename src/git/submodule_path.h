#pragma once
// The check of a submodule's path that every reader of submodules shares; it reads nothing and
// runs nothing, so the look-ups under the runner may use it too.

#include <string_view>

namespace pelmor::git {

// Whether a configured submodule path stays inside the repository: not absolute and with no ".."
// or ".git" component, as git itself demands of the paths it checks out. Nothing runs in a
// submodule folder that fails this.
bool is_submodule_path_inside_repository(std::string_view path);

}  // namespace pelmor::git
