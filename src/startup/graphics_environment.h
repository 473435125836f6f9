#pragma once
// The web engine's graphics environment: which renderer, display backend and OpenGL the toolkit and
// the web engine start with. They read these variables once, when they initialise, so start-up
// decides before either exists. A variable already present is never changed.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "startup/environment.h"

namespace pelmor::startup {

// The facts the "auto" mode decides from.
struct GraphicsFacts {
  bool wayland = false;
  bool x11_display = false;
  bool appimage = false;
  bool kde = false;
  bool amd_graphics = false;
};

struct GraphicsDecision {
  std::string mode;  // lower-cased; any text, the empty one included, not only the three known
  // The variables to set, in the order they are set; none of them is present beforehand.
  std::vector<std::pair<std::string, std::string>> assignments;
  std::string line;  // the one diagnostic line for standard error, newline included
};

// Decides from the environment, the mode stored in the configuration (already lower-cased) and the
// folder that lists the PCI devices (one folder per device with `vendor`, `class` and the `driver`
// link, as /sys/bus/pci/devices). PELMOR_GRAPHICS_MODE wins over the stored mode, which wins over
// "auto". The PCI devices are read only for a mode other than "native".
GraphicsDecision decide_graphics_environment(const Environment& environment,
                                             const std::optional<std::string>& stored_mode,
                                             const std::filesystem::path& pci_devices);

// Whether a display controller of AMD's is driven by amdgpu or radeon. An unreadable list gives
// false; devices whose entries cannot be read are passed over.
bool has_amd_graphics(const std::filesystem::path& pci_devices);

// XDG_DATA_DIRS without its empty entries and the entries that loop through symbolic links
// (entries that do not exist stay); nothing when the value stays as it is or no entry is left.
std::optional<std::string> cleaned_xdg_data_dirs(std::string_view value);

}  // namespace pelmor::startup
