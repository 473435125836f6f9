/*
 * Checks the ways an update gets installed: overwriting an AppImage file, passing a deb or rpm to
 * the system's installer, and choosing between them by bundle type. The files are real and live in
 * temporary folders. No package manager is started, because SystemPackageInstaller takes its
 * runner as an argument and recording_runner takes that place, noting what it was given. Failures
 * come back as error text, which the tests compare.
 */
#include "update/package_installer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "temporary_folder.h"
#include "update/appimage_installer.h"
#include "update/installer_for_bundle.h"
#include "update/system_package_installer.h"

namespace pelmor::update {
namespace {

namespace fs = std::filesystem;

using test::read_text;

// Follows symbolic links. The mask drops the file type but keeps the setuid, setgid and sticky
// bits, so comparing with 0755 also shows that those are off. If stat fails, the zeroed struct
// gives mode 0.
mode_t mode_of(const fs::path& path) {
  struct stat status{};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

TEST(AppImageInstaller, ReplacesTheImageInOneStepAndMakesItExecutable) {
  const test::TemporaryFolder folder;
  const fs::path image = folder.path() / "Pelmor.AppImage";
  std::ofstream(image) << "old image";
  // The image starts without execute permission, so the 0755 below must come from the
  // installation.
  fs::permissions(image, fs::perms::owner_read | fs::perms::owner_write);
  // The length is needed because the text contains a NUL; without it the string would end after
  // "new". The bytes also show that nothing treats the package as text.
  const std::string package("new\0image\xff", 10);
  ASSERT_TRUE(AppImageInstaller(image).install(package).has_value());
  EXPECT_EQ(read_text(image), package);
  EXPECT_EQ(mode_of(image), 0755u);
  // One entry in the folder means that no temporary or backup file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(AppImageInstaller, AFailedWriteLeavesTheOldImage) {
  const test::TemporaryFolder folder;
  const fs::path image = folder.path() / "Pelmor.AppImage";
  std::ofstream(image) << "old image";
  // A file-size limit fails the write even for root, whom permissions would not stop.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the size limit raises SIGXFSZ, which by default ends the process. While it is ignored,
  // the write returns an error that the installer can report.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered, to 4096 bytes against a package of 65536, so it can be raised
  // again without privileges.
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is stored and checked after the limit and the handler are restored, because a
  // failing ASSERT returns at once and would leave both in force for later tests.
  const auto installed = AppImageInstaller(image).install(std::string(64 * 1024, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(installed.has_value());
  EXPECT_TRUE(installed.error().starts_with("Could not replace the AppImage " + image.string() + ": "))
      << installed.error();
  EXPECT_EQ(read_text(image), "old image");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// What the system installer ran, and what it found at the package's path while it ran.
struct Recorded {
  std::vector<std::string> argv;
  // Read while the runner is active, since the file is gone once install returns.
  std::string package;
  mode_t file_mode = 0;
  mode_t folder_mode = 0;
};

// The record is held by reference and must outlive the runner; the answer is copied into it.
InstallerRunner recording_runner(Recorded& recorded, support::ProcessOutput answer = {}) {
  return [&recorded, answer](const support::ProcessOptions& options) {
    recorded.argv = options.argv;
    const fs::path file = options.argv.back();
    recorded.package = read_text(file);
    recorded.file_mode = mode_of(file);
    recorded.folder_mode = mode_of(file.parent_path());
    // The answer is wrapped as a value, so a nonzero exit status reaches the installer as a
    // ProcessOutput and not as a ProcessError.
    return std::expected<support::ProcessOutput, support::ProcessError>(answer);
  };
}

TEST(SystemPackageInstaller, HandsAPrivateCopyToPkexecWithAFixedCommand) {
  const std::string package("deb\0bytes", 9);
  for (const auto& [format, tool] :
       {std::pair{SystemPackageFormat::deb, std::vector<std::string>{"pkexec", "dpkg", "-i"}},
        std::pair{SystemPackageFormat::rpm, std::vector<std::string>{"pkexec", "rpm", "-U"}}}) {
    Recorded recorded;
    ASSERT_TRUE(SystemPackageInstaller(format, recording_runner(recorded)).install(package).has_value());
    ASSERT_EQ(recorded.argv.size(), 4u);
    // The first three arguments are fixed; the fourth is the path of the copy, which differs from
    // run to run.
    EXPECT_EQ(std::vector<std::string>(recorded.argv.begin(), recorded.argv.begin() + 3), tool);
    EXPECT_EQ(recorded.package, package);
    // With 0600 on the file and 0700 on its folder, other ordinary users can neither read nor
    // replace the package before the privileged command opens it.
    EXPECT_EQ(recorded.file_mode, 0600u);
    EXPECT_EQ(recorded.folder_mode, 0700u);
    EXPECT_TRUE(recorded.argv[3].ends_with(format == SystemPackageFormat::deb ? ".deb" : ".rpm"));
    EXPECT_FALSE(fs::exists(fs::path(recorded.argv[3]).parent_path())) << "the private folder is removed";
  }
}

TEST(SystemPackageInstaller, ATaskThatFailsIsReportedWithItsOwnWords) {
  Recorded recorded;
  // The newline that ends the error output must not appear in the message.
  const support::ProcessOutput refused{.exit_code = 126, .stderr_bytes = "Not authorized\n"};
  const auto installed =
      SystemPackageInstaller(SystemPackageFormat::rpm, recording_runner(recorded, refused)).install("p");
  EXPECT_EQ(
      installed,
      std::unexpected(std::string("Installing the update with rpm failed: it exited with status 126: Not authorized")));
}

TEST(PackageInstallerFor, FailsAtInstallationForAFormatItCannotInstall) {
  struct Case {
    std::string bundle_type;
    std::optional<std::string> appimage;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"unknown", "/tmp/x.AppImage", "this build was not made as an AppImage, deb or rpm package"},
      {"appimage", std::nullopt, "APPIMAGE is not set"},
      {"appimage", "", "APPIMAGE is not set"},
      {"msi", std::nullopt, "(its package format is \"msi\")"},
  };
  for (const auto& [bundle_type, appimage, failure] : cases) {
    // The factory gives back an installer even for a format it cannot handle, and the reason
    // surfaces when install is called. An empty APPIMAGE counts as unset, and for "unknown" a
    // given path makes no difference.
    const auto installed = package_installer_for(bundle_type, appimage)->install("p");
    ASSERT_FALSE(installed.has_value()) << failure;
    EXPECT_NE(installed.error().find(failure), std::string::npos) << installed.error();
  }
  const test::TemporaryFolder folder;
  const fs::path image = folder.path() / "a.AppImage";
  // The image does not exist beforehand, so this also shows that installing can create it.
  ASSERT_TRUE(package_installer_for("appimage", image.string())->install("image").has_value());
  EXPECT_EQ(read_text(image), "image");
}

}  // namespace
}  // namespace pelmor::update
