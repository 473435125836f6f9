/*
 * Decides which graphics variables to set without setting them: the decision carries the
 * assignments and a diagnostic line for the caller to apply and print. The mode is chosen first,
 * then facts about the session and the PCI display devices are gathered, and in "auto" mode those
 * facts select the backend and software OpenGL. Facts come from the environment as passed in,
 * while the line describes a working copy that already holds the new assignments. A separate
 * function cleans XDG_DATA_DIRS and shares nothing with the decision.
 */
#include "startup/graphics_environment.h"

#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <fmt/format.h>

#include "support/ascii_characters.h"
#include "support/unicode_case.h"
#include "support/utf8_decoder.h"

namespace pelmor::startup {
namespace {

constexpr std::string_view dmabuf_variable = "WEBKIT_DISABLE_DMABUF_RENDERER";
constexpr std::string_view compositing_variable = "WEBKIT_DISABLE_COMPOSITING_MODE";
constexpr std::string_view backend_variable = "GDK_BACKEND";
constexpr std::string_view software_gl_variable = "LIBGL_ALWAYS_SOFTWARE";

// A value that is not valid UTF-8 counts as unset here, although present() still sees it and so
// still keeps it from being overwritten.
std::optional<std::string> valid_text(const Environment& environment, std::string_view name) {
  auto value = environment.get(name);
  if (!value || !support::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

// Control characters written as escapes, so that the diagnostic stays one line.
std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // The unsigned copy matters: where char is signed, the bytes of a multi-byte UTF-8 character
    // would be negative, test below 0x20 and be escaped. An escape byte comes out as \x1b.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\x{:02x}", byte);
    } else {
      out += c;
    }
  }
  return out;
}

// The mere presence of WAYLAND_DISPLAY is enough, even when it is empty; the session type is asked
// only without it.
bool is_wayland(const Environment& environment) {
  if (environment.present("WAYLAND_DISPLAY")) return true;
  auto session = valid_text(environment, "XDG_SESSION_TYPE");
  return session && support::equals_ignoring_ascii_case(*session, "wayland");
}

bool is_kde(const Environment& environment) {
  auto desktop = valid_text(environment, "XDG_CURRENT_DESKTOP");
  if (!desktop) return false;
  const std::string lowered = support::unicode_lower_case(*desktop);
  std::string_view rest = lowered;
  for (;;) {
    // The value is a colon-separated list compared entry by entry: "ubuntu:KDE" matches at its
    // second entry, while "kde-like" does not. Without a colon, substr takes the whole rest, which
    // is the last entry.
    const auto colon = rest.find(':');
    if (rest.substr(0, colon) == "kde") return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

std::optional<std::string> first_line(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

// Base 16 accepts an optional "0x" and stops at the first other character, so "0x1002" gives
// 0x1002. Text without a leading number, or one too large, gives nothing; errno is cleared first
// because strtoul sets it only on overflow.
std::optional<unsigned long> hex_number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text->c_str(), &end, 16);
  if (errno != 0 || end == text->c_str()) return std::nullopt;
  return value;
}

bool is_amd_display(const std::filesystem::path& device) {
  const auto vendor = hex_number(first_line(device / "vendor"));
  const auto device_class = hex_number(first_line(device / "class"));
  // The class holds the base class above two lower bytes, so 0x030000 and 0x038000 both shift down
  // to 0x03, a display controller. An AMD device of another kind, such as audio at 0x040300, is
  // turned away here.
  if (!vendor || !device_class || *vendor != 0x1002 || (*device_class >> 16) != 0x03) return false;
  std::error_code error;
  // The link is read but not followed, since the last part of its target is the driver's name. A
  // device with no driver bound has no link and does not count.
  const auto driver = std::filesystem::read_symlink(device / "driver", error);
  if (error) return false;
  const auto name = driver.filename().string();
  return name == "amdgpu" || name == "radeon";
}

std::string yes_no(bool value) { return value ? "true" : "false"; }

std::string backend_text(const Environment& environment) {
  auto backend = valid_text(environment, backend_variable);
  return backend ? printable(*backend) : "default";
}

std::string chosen_mode(const Environment& environment, const std::optional<std::string>& stored_mode) {
  // A variable set to the empty text still wins and gives the empty mode, which is neither "safe"
  // nor "auto". The stored mode is taken as it is, already lower-cased.
  if (auto mode = valid_text(environment, "PELMOR_GRAPHICS_MODE")) return support::unicode_lower_case(*mode);
  if (stored_mode) return *stored_mode;
  return "auto";
}

}  // namespace

bool has_amd_graphics(const std::filesystem::path& pci_devices) {
  std::error_code error;
  std::filesystem::directory_iterator devices(pci_devices, error);
  if (error) return false;
  for (const auto& device : devices) {
    if (is_amd_display(device.path())) return true;
  }
  return false;
}

GraphicsDecision decide_graphics_environment(const Environment& environment,
                                             const std::optional<std::string>& stored_mode,
                                             const std::filesystem::path& pci_devices) {
  GraphicsDecision decision{.mode = chosen_mode(environment, stored_mode)};
  // The working copy and the list of assignments grow together, so a name is assigned at most once
  // and the diagnostic shows what the process will have afterwards.
  Environment after = environment;
  auto set_if_absent = [&](std::string_view name, std::string_view value) {
    if (after.present(name)) return;
    after.variables.emplace(std::string(name), std::string(value));
    decision.assignments.emplace_back(std::string(name), std::string(value));
  };
  const bool wayland = is_wayland(environment);
  auto renderer = [&] { return after.present(software_gl_variable) ? "software" : "hardware"; };

  // Native mode leaves with no assignments, before the PCI devices are read.
  if (decision.mode == "native") {
    decision.line = fmt::format("pelmor: graphics mode=native renderer={} gtk_backend={} wayland={}\n", renderer(),
                                backend_text(after), yes_no(wayland));
    return decision;
  }

  const bool had_dmabuf = environment.present(dmabuf_variable);
  // These two are set for every mode but native, an unknown one included: with mode "fast" they
  // are the only assignments made.
  set_if_absent(dmabuf_variable, "1");
  const bool had_compositing = environment.present(compositing_variable);
  set_if_absent(compositing_variable, "1");
  const GraphicsFacts facts{.wayland = wayland,
                            .x11_display = environment.present("DISPLAY"),
                            .appimage = environment.present("APPIMAGE") || environment.present("APPDIR"),
                            .kde = is_kde(environment),
                            .amd_graphics = has_amd_graphics(pci_devices)};
  const bool safe = decision.mode == "safe";
  const bool automatic = decision.mode == "auto";
  // With both displays on offer, auto steers GTK to X11. With Wayland alone it leaves the backend
  // open, as there is no X display to connect to.
  if (safe || (automatic && facts.wayland && facts.x11_display)) set_if_absent(backend_variable, "x11");
  // On a Wayland session that also has DISPLAY, KDE with AMD graphics gets software OpenGL besides
  // the x11 backend, while GNOME on the same machine gets only the backend. A plain X11 session
  // needs an AppImage to get it.
  const bool software_gl_for_auto = (!facts.wayland && facts.x11_display && facts.appimage) ||
                                    (facts.wayland && !facts.x11_display) ||
                                    (facts.wayland && facts.x11_display && facts.kde && facts.amd_graphics);
  if (safe || (automatic && software_gl_for_auto)) set_if_absent(software_gl_variable, "1");

  decision.line = fmt::format(
      "pelmor: graphics mode={} renderer={} gtk_backend={} wayland={} x11_display={} appimage={} kde={} "
      "amd_graphics={} disable_dmabuf={} disable_compositing={}\n",
      printable(decision.mode), renderer(), backend_text(after), yes_no(facts.wayland), yes_no(facts.x11_display),
      yes_no(facts.appimage), yes_no(facts.kde), yes_no(facts.amd_graphics),
      yes_no(had_dmabuf || after.present(dmabuf_variable)),
      yes_no(had_compositing || after.present(compositing_variable)));
  return decision;
}

std::optional<std::string> cleaned_xdg_data_dirs(std::string_view value) {
  std::string cleaned;
  bool any = false;
  std::string_view rest = value;
  for (;;) {
    const auto colon = rest.find(':');
    const std::string entry(rest.substr(0, colon));
    if (!entry.empty()) {
      // Only a loop of links is dropped: a folder that does not exist (yet) may still appear.
      char* resolved = ::realpath(entry.c_str(), nullptr);
      // errno is read before free, which could change it. Any failure other than a loop keeps the
      // entry.
      const bool loops = resolved == nullptr && errno == ELOOP;
      std::free(resolved);
      if (!loops) {
        if (any) cleaned += ':';
        // The entry is copied as written, not as resolved, so the comparison with the original
        // value below sees only dropped entries and colons.
        cleaned += entry;
        any = true;
      }
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  // "/a::/b" becomes "/a:/b" and is returned; "/a:/b" comes out the same and gives nothing, so the
  // caller has nothing to set.
  if (!any || cleaned == value) return std::nullopt;
  return cleaned;
}

}  // namespace pelmor::startup
