/*
 * Checks how graphics variables are decided from three inputs: a set of environment variables, a
 * stored mode and a folder of PCI devices. The fixture builds small device trees in a temporary
 * folder, so the results do not depend on the hardware of the machine. Decisions are compared both
 * as a list of assignments and as a log line, and nothing is set in the real environment. The last
 * test covers the separate cleaning of a colon-separated list of data folders.
 */
#include "startup/graphics_environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "temporary_folder.h"

namespace pelmor::startup {
namespace {

namespace fs = std::filesystem;

// A PCI device listing as the kernel shows it: a folder per device with its vendor, its class and
// a link to its driver.
class PciTree : public ::testing::Test {
 protected:
  // Drivers live beside the trees and not inside one, so a tree's listing holds devices alone.
  void SetUp() override { fs::create_directories(root_ / "drivers"); }

  // The tree need not exist: the rows with "missing" and "none" pass a folder that was not made,
  // which must count as having no AMD graphics.
  fs::path devices(const std::string& name) { return root_ / name; }

  // An empty driver leaves out the link, as for a device that no driver has claimed. The values
  // end in a newline, as they do in sysfs, so the reader has to cope with it.
  void add_device(const std::string& tree, const std::string& slot, const std::string& vendor,
                  const std::string& device_class, const std::string& driver) {
    const auto device = root_ / tree / slot;
    fs::create_directories(device);
    std::ofstream(device / "vendor") << vendor << "\n";
    std::ofstream(device / "class") << device_class << "\n";
    if (!driver.empty()) {
      fs::create_directories(root_ / "drivers" / driver);
      // The link is called "driver" on each device, so the driver's name can only be had from the
      // folder it leads to.
      fs::create_directory_symlink(root_ / "drivers" / driver, device / "driver");
    }
  }

  test::TemporaryFolder temporary_folder_;
  // Declared after temporary_folder_, since members are initialised in that order and this one
  // takes its path.
  const fs::path root_ = temporary_folder_.path();
};

// Each tree but the first two and the last breaks one of the conditions: "vfio" has another
// driver, "audio" another class, "intel" another vendor. Both display classes, 0x030000 and
// 0x038000, count.
TEST_F(PciTree, AmdGraphicsNeedsAmdVendorDisplayClassAndItsDriverOnOneDevice) {
  add_device("amdgpu", "0000:03:00.0", "0x1002", "0x030000", "amdgpu");
  add_device("radeon", "0000:03:00.0", "0x1002", "0x038000", "radeon");
  add_device("vfio", "0000:03:00.0", "0x1002", "0x030000", "vfio-pci");
  add_device("audio", "0000:03:00.1", "0x1002", "0x040300", "amdgpu");
  add_device("intel", "0000:00:02.0", "0x8086", "0x030000", "i915");
  // The driver on one device and the display class on another do not count.
  add_device("split", "0000:03:00.0", "0x1002", "0x030000", "");
  add_device("split", "0000:03:00.1", "0x1002", "0x040300", "amdgpu");
  // A device whose files make no sense must not spoil the answer: the good device in the next slot
  // still makes the tree count as AMD.
  add_device("unreadable", "0000:03:00.0", "garbage", "", "amdgpu");
  add_device("unreadable", "0000:04:00.0", "0x1002", "0x030000", "amdgpu");

  const struct {
    const char* tree;
    bool expected;
  } cases[] = {{"amdgpu", true}, {"radeon", true}, {"vfio", false},    {"audio", false},
               {"intel", false}, {"split", false}, {"missing", false}, {"unreadable", true}};
  for (const auto& c : cases) EXPECT_EQ(has_amd_graphics(devices(c.tree)), c.expected) << c.tree;
}

TEST_F(PciTree, ChoosesTheModeAndSetsOnlyWhatIsAbsent) {
  add_device("amd", "0000:03:00.0", "0x1002", "0x030000", "amdgpu");
  // Both variables are expected in each row except the two native ones, which set nothing, and the
  // row where the user has already set one of them.
  const std::string webkit = "WEBKIT_DISABLE_DMABUF_RENDERER=1 WEBKIT_DISABLE_COMPOSITING_MODE=1";
  // In auto mode, Wayland together with X11 gives GDK_BACKEND=x11. Software rendering is added for
  // KDE on AMD, for Wayland without X11 and for X11 in an AppImage. XDG_CURRENT_DESKTOP counts as
  // KDE when one of its colon-separated entries is KDE, so "Plasma:KDE" does and "KDE-Plasma" does
  // not. A display variable counts by being present: an empty WAYLAND_DISPLAY still gives
  // wayland=true.
  const struct {
    const char* name;
    std::map<std::string, std::string, std::less<>> variables;
    std::optional<std::string> stored;
    const char* tree;
    // Pairs joined by spaces in the order the decision lists them, so a change of order fails the
    // test too.
    std::string assignments;
    // What follows "pelmor: graphics " in the log line. Left empty where a row checks the
    // assignments only.
    std::string line;
  } cases[] = {
      {"native in capitals",
       {{"PELMOR_GRAPHICS_MODE", "NATIVE"}, {"WAYLAND_DISPLAY", "w"}},
       "safe",
       "amd",
       "",
       "mode=native renderer=hardware gtk_backend=default wayland=true\n"},
      {"empty mode is no mode of its own",
       {{"PELMOR_GRAPHICS_MODE", ""}, {"WAYLAND_DISPLAY", ""}},
       std::nullopt,
       "amd",
       webkit,
       "mode= renderer=hardware gtk_backend=default wayland=true x11_display=false appimage=false kde=false "
       "amd_graphics=true disable_dmabuf=true disable_compositing=true\n"},
      {"unknown mode printed with its control characters escaped",
       {{"PELMOR_GRAPHICS_MODE", "Fast\nX\x1b"}},
       std::nullopt,
       "none",
       webkit,
       "mode=fast\\nx\\x1b renderer=hardware gtk_backend=default wayland=false x11_display=false appimage=false "
       "kde=false amd_graphics=false disable_dmabuf=true disable_compositing=true\n"},
      {"stored safe",
       {{"DISPLAY", ":0"}},
       "safe",
       "none",
       webkit + " GDK_BACKEND=x11 LIBGL_ALWAYS_SOFTWARE=1",
       "mode=safe renderer=software gtk_backend=x11 wayland=false x11_display=true appimage=false kde=false "
       "amd_graphics=false disable_dmabuf=true disable_compositing=true\n"},
      {"stored native", {}, "native", "amd", "", "mode=native renderer=hardware gtk_backend=default wayland=false\n"},
      {"the user's variables stay",
       {{"GDK_BACKEND", "wayland"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}},
       "safe",
       "none",
       "WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1",
       "mode=safe renderer=software gtk_backend=wayland wayland=false x11_display=false appimage=false kde=false "
       "amd_graphics=false disable_dmabuf=true disable_compositing=true\n"},
      {"auto: X11 in an AppImage",
       {{"DISPLAY", ":0"}, {"APPDIR", "/a"}},
       std::nullopt,
       "none",
       webkit + " LIBGL_ALWAYS_SOFTWARE=1",
       ""},
      {"auto: plain X11", {{"DISPLAY", ":0"}}, std::nullopt, "amd", webkit, ""},
      {"auto: nothing", {}, std::nullopt, "none", webkit, ""},
      {"auto: Wayland alone",
       {{"XDG_SESSION_TYPE", "WayLand"}},
       std::nullopt,
       "none",
       webkit + " LIBGL_ALWAYS_SOFTWARE=1",
       ""},
      {"auto: Wayland with X11, not KDE",
       {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}, {"XDG_CURRENT_DESKTOP", "GNOME"}},
       std::nullopt,
       "amd",
       webkit + " GDK_BACKEND=x11",
       "mode=auto renderer=hardware gtk_backend=x11 wayland=true x11_display=true appimage=false kde=false "
       "amd_graphics=true disable_dmabuf=true disable_compositing=true\n"},
      {"auto: KDE on AMD",
       {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}, {"XDG_CURRENT_DESKTOP", "Plasma:KDE"}},
       std::nullopt,
       "amd",
       webkit + " GDK_BACKEND=x11 LIBGL_ALWAYS_SOFTWARE=1",
       ""},
      {"auto: KDE-Plasma is not KDE",
       {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}, {"XDG_CURRENT_DESKTOP", "KDE-Plasma"}},
       std::nullopt,
       "amd",
       webkit + " GDK_BACKEND=x11",
       ""},
      {"auto: KDE without AMD",
       {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}, {"XDG_CURRENT_DESKTOP", "KDE"}},
       std::nullopt,
       "none",
       webkit + " GDK_BACKEND=x11",
       ""},
      {"the environment wins over the stored mode", {{"PELMOR_GRAPHICS_MODE", "Auto"}}, "native", "none", webkit, ""},
  };
  for (const auto& c : cases) {
    const auto decision = decide_graphics_environment(Environment{c.variables}, c.stored, devices(c.tree));
    std::string assignments;
    for (const auto& [name, value] : decision.assignments)
      assignments += (assignments.empty() ? "" : " ") + name + "=" + value;
    EXPECT_EQ(assignments, c.assignments) << c.name;
    ASSERT_TRUE(decision.line.starts_with("pelmor: graphics ")) << c.name;
    if (!c.line.empty()) {
      EXPECT_EQ(decision.line, "pelmor: graphics " + c.line) << c.name;
    }
    // The one newline must be the last character. The row with the unknown mode depends on this:
    // the newline inside its value has to come out as a backslash and an n, or one decision would
    // spread over two lines of the log.
    EXPECT_EQ(decision.line.find('\n'), decision.line.size() - 1) << c.name;
  }
}

TEST_F(PciTree, XdgDataDirsLoseEmptyEntriesAndLinkLoopsOnly) {
  fs::create_directory(root_ / "a");
  // A link that leads to itself. Looking it up fails with an error of its own, not with "not
  // found", which is how it can be told from the missing folder that must stay in the list.
  fs::create_directory_symlink(root_ / "loop", root_ / "loop");
  const std::string a = (root_ / "a").string();
  const std::string loop = (root_ / "loop").string();
  const std::string missing = (root_ / "missing").string();
  const struct {
    std::string value;
    // Holds a value only if something was removed and something is left. A list of "a" and
    // "missing" is fine as it stands, so it gives nullopt; ":::" and the loop alone give nullopt
    // because no entry remains.
    std::optional<std::string> expected;
  } cases[] = {
      {":/a::/b:", "/a:/b"},
      {":::", std::nullopt},
      {"", std::nullopt},
      {a + ":" + loop + ":" + missing, a + ":" + missing},
      {a + ":" + missing, std::nullopt},
      {loop, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cleaned_xdg_data_dirs(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace pelmor::startup
