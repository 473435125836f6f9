/*
 * Checks how app_update_channel decides whether the program updates itself or leaves that to the
 * system. It looks at two environment variables and at a marker path, and one of them being
 * present is enough for system_managed. Each test sets both variables through ScopedVariable, so
 * values inherited from the machine cannot change the outcome.
 */
#include "update/update_channel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/json_record.h"
#include "temporary_folder.h"

namespace pelmor::update {
namespace {

namespace fs = std::filesystem;

// Sets or unsets an environment variable for the test's duration.
class ScopedVariable {
 public:
  // The name is kept as a pointer and must outlive the object. The old value is copied before the
  // change, because setenv may invalidate what getenv returned.
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    // A variable that was unset is removed again, not set to an empty text, since the code under
    // test tells the two apart.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UpdateChannel, TheFirstSignOfASystemManagedInstallationDecides) {
  test::TemporaryFolder folder;
  const fs::path missing = folder.path() / "missing";
  const fs::path empty_folder = folder.path() / "empty-folder";
  const fs::path file = folder.path() / "file";
  const fs::path dangling = folder.path() / "dangling";
  const fs::path linked_file = folder.path() / "linked-file";
  fs::create_directory(empty_folder);
  std::ofstream(file) << "";
  // Links to a path that is never created.
  fs::create_symlink(missing, dangling);
  fs::create_symlink(file, linked_file);

  struct Case {
    std::optional<std::string> no_updater;
    std::optional<std::string> flatpak_id;
    fs::path marker;
    AppUpdateChannel channel;
  };
  using enum AppUpdateChannel;
  // Presence counts, not content: "", "0" and "false" all mark the installation as system managed.
  // The marker may be a file, a folder or a link to a file, but a link whose target is missing
  // counts as absent.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, missing, self_managed},
      {"", std::nullopt, missing, system_managed},
      {"0", std::nullopt, missing, system_managed},
      {"false", std::nullopt, missing, system_managed},
      {std::nullopt, "com.dovek.pelmor", missing, system_managed},
      {std::nullopt, "", missing, system_managed},
      {std::nullopt, std::nullopt, empty_folder, system_managed},
      {std::nullopt, std::nullopt, file, system_managed},
      {std::nullopt, std::nullopt, linked_file, system_managed},
      {std::nullopt, std::nullopt, dangling, self_managed},
  };
  for (const auto& [no_updater, flatpak_id, marker, channel] : cases) {
    SCOPED_TRACE(marker.filename().string() + " " + no_updater.value_or("(unset)") + " " +
                 flatpak_id.value_or("(unset)"));
    // Both guards end with each round of the loop, so no case sees the variables of the one
    // before.
    const ScopedVariable first("PELMOR_NO_UPDATER", no_updater);
    const ScopedVariable second("FLATPAK_ID", flatpak_id);
    EXPECT_EQ(app_update_channel(marker), channel);
  }
}

TEST(UpdateChannel, AMarkerBehindAFolderThatCannotBeSearchedCountsAsAbsent) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
  test::TemporaryFolder folder;
  const fs::path closed = folder.path() / "closed";
  fs::create_directory(closed);
  std::ofstream(closed / "marker") << "";
  // The marker exists, but without search permission on its folder it cannot be examined, and the
  // check must answer without throwing.
  fs::permissions(closed, fs::perms::none);
  const ScopedVariable first("PELMOR_NO_UPDATER", std::nullopt);
  const ScopedVariable second("FLATPAK_ID", std::nullopt);
  EXPECT_EQ(app_update_channel(closed / "marker"), AppUpdateChannel::self_managed);
  // Access is given back so that the temporary folder can be removed with its contents.
  fs::permissions(closed, fs::perms::owner_all);
}

// The names are part of the JSON form, so renaming an enumerator must not change them.
TEST(UpdateChannel, IsWrittenByItsName) {
  EXPECT_EQ(support::write_json(AppUpdateChannel::self_managed), "\"SelfManaged\"");
  EXPECT_EQ(support::write_json(AppUpdateChannel::microsoft_store), "\"MicrosoftStore\"");
  EXPECT_EQ(support::write_json(AppUpdateChannel::system_managed), "\"SystemManaged\"");
}

}  // namespace
}  // namespace pelmor::update
