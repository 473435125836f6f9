// Coordinators of several instances, in one test process, sharing a registry folder and a clock
// the test sets.

#include "coordinator/instance_coordinator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "coordinator_fixture.h"
#include "support/json_record.h"

namespace pelmor::coordinator {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t t0 = 1'700'000'000'000;

// The commands an instance was sent.
class Inbox {
 public:
  // The returned function keeps a pointer to this inbox, so the inbox must outlive the coordinator
  // that holds it. Tests declare the inbox first, which destroys it last.
  CommandHandler handler() {
    return [this](const CoordinatorCommand& command) {
      const std::lock_guard lock(mutex_);
      commands_.push_back(support::write_json(command));
      return CommandOutcome{200, "ok"};
    };
  }
  std::vector<std::string> commands() {
    const std::lock_guard lock(mutex_);
    return commands_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> commands_;
};

class InstanceCoordinatorTest : public ::testing::Test {
 protected:
  // Without an inbox the instance gets an empty handler, enough where no command is sent to it.
  // Ids come from the pid and the clock, so a test that runs two instances has to move the clock
  // between the two calls.
  std::unique_ptr<InstanceCoordinator> start_instance(Inbox* inbox = nullptr) {
    auto prepared = InstanceCoordinator::prepare({.config_folder = folder_path(),
                                                  .handler = inbox ? inbox->handler() : CommandHandler{},
                                                  .clock = clock.function()});
    // The part after << runs only when the check fails, so error() is not called on a successful
    // result.
    EXPECT_TRUE(prepared) << prepared.error();
    auto started = (*prepared)->start();
    EXPECT_TRUE(started) << started.error();
    return std::move(*prepared);
  }

  // Two levels below the temporary folder and not there at first, so prepare() has to create the
  // missing folders itself unless write_fixture has done so.
  std::filesystem::path folder_path() const { return folder.path() / "config" / "com.dovek.pelmor"; }
  std::filesystem::path registry_path() const { return folder_path() / "instance-registry.json"; }
  InstanceRegistry registry() const { return read_registry(registry_path()); }

  // Call it before start_instance, since it writes a registry of just these entries. A failed
  // ASSERT leaves only this function, and the test goes on.
  void write_fixture(const std::vector<InstanceInfo>& entries) {
    std::filesystem::create_directories(folder_path());
    InstanceRegistry fixture;
    for (const auto& entry : entries) fixture.instances[entry.instance_id] = entry;
    ASSERT_TRUE(write_registry(registry_path(), fixture));
  }

  test::TemporaryFolder folder;
  test::ManualClock clock{t0};
  const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
};

using test::other_process;

TEST_F(InstanceCoordinatorTest, TheFirstRegistrationCreatesTheFileWithExactlyItsOwnEntry) {
  auto instance = start_instance();
  const auto& handle = instance->handle();
  // The id joins the pid and the start time in milliseconds: pid 4242 started at t0 gives
  // "4242-1700000000000".
  EXPECT_EQ(handle.instance_id, std::to_string(pid) + "-" + std::to_string(t0));
  EXPECT_EQ(handle.registry_path, registry_path());
  EXPECT_EQ(handle.token.size(), 64u);
  EXPECT_EQ(handle.token.find_first_not_of("0123456789abcdef"), std::string::npos);

  const auto entries = registry().instances;
  ASSERT_EQ(entries.size(), 1u);
  const InstanceInfo& own = entries.at(handle.instance_id);
  // Comparing the whole text fixes the names, order and number of the keys too. A first
  // registration sets all three times to the same moment, so a new instance counts as focused when
  // it starts.
  EXPECT_EQ(support::write_json(own), R"({"instance_id":")" + handle.instance_id + R"(","pid":)" + std::to_string(pid) +
                                          R"(,"port":)" + std::to_string(handle.port) + R"(,"last_seen":)" +
                                          std::to_string(t0) + R"(,"last_focused":)" + std::to_string(t0) +
                                          R"(,"started_at":)" + std::to_string(t0) + R"(,"sub_windows":[],"token":")" +
                                          handle.token + R"("})");
  struct stat status{};
  ASSERT_EQ(::stat(registry_path().c_str(), &status), 0);
  // The mask leaves only the permission bits. The file holds the control token, so neither group
  // nor others may read it.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // Another instance's token differs.
  clock.set(t0 + 1);
  EXPECT_NE(start_instance()->handle().token, handle.token);
}

TEST_F(InstanceCoordinatorTest, FocusWindowsAndHeartbeatsChangeOnlyTheirFields) {
  auto instance = start_instance();
  const std::string id = instance->handle().instance_id;
  // A label registered twice is kept once, so a single unregister removes it. Removing one that
  // was never registered, such as "result-log" below, changes nothing.
  instance->register_sub_window("settings");
  instance->register_sub_window("settings");
  instance->register_sub_window("about");
  EXPECT_EQ(registry().instances.at(id).sub_windows, (std::vector<std::string>{"settings", "about"}));
  instance->unregister_sub_window("settings");
  instance->unregister_sub_window("result-log");
  EXPECT_EQ(registry().instances.at(id).sub_windows, std::vector<std::string>{"about"});

  clock.set(t0 + 5'000);
  instance->notify_focused();
  clock.set(t0 + 20'000);
  // Registering again is the heartbeat: last_seen moves to 20 s after t0, while last_focused stays
  // at 5 s, started_at at t0 and the window list as it was.
  ASSERT_TRUE(instance->register_self());
  const InstanceInfo own = registry().instances.at(id);
  EXPECT_EQ(own.last_seen, t0 + 20'000);
  EXPECT_EQ(own.last_focused, t0 + 5'000);
  EXPECT_EQ(own.started_at, t0);
  EXPECT_EQ(own.sub_windows, std::vector<std::string>{"about"});
}

TEST_F(InstanceCoordinatorTest, WithoutItsEntryAnInstanceRewritesTheFileUntilItsNextHeartbeat) {
  auto instance = start_instance();
  std::filesystem::remove(registry_path());
  // Focus and window changes write the file but alter only an entry that is already there, so the
  // file comes back without any instance.
  instance->notify_focused();
  instance->register_sub_window("settings");
  ASSERT_TRUE(std::filesystem::exists(registry_path()));
  EXPECT_TRUE(registry().instances.empty());
  ASSERT_TRUE(instance->register_self());
  // The heartbeat adds a fresh entry. The "settings" window registered while the entry was missing
  // has not been remembered, so the list is empty.
  EXPECT_TRUE(registry().instances.at(instance->handle().instance_id).sub_windows.empty());
}

TEST_F(InstanceCoordinatorTest, StartingPrunesWhatIsGoneAndKeepsWhatRegisteredWithin90Seconds) {
  // At t0 the entry 1-a is 91,000 ms old and goes, while 1-b at exactly 90,000 ms stays because
  // the limit itself still counts.
  write_fixture({other_process("1-a", t0 - 91'000), other_process("1-b", t0 - 90'000), other_process("1-c", t0 - 1)});
  auto instance = start_instance();
  std::vector<std::string> ids;
  for (const auto& [id, entry] : registry().instances) ids.push_back(id);
  // The ids come in string order. "-" sorts before the digits, so "1-c" stands before an id such
  // as "1234-1700000000000".
  EXPECT_EQ(ids, (std::vector<std::string>{"1-b", "1-c", instance->handle().instance_id}));
}

TEST_F(InstanceCoordinatorTest, OneMalformedEntryCostsTheOthersTheirPlaceUntilTheyReRegister) {
  std::filesystem::create_directories(folder_path());
  std::ofstream(registry_path()) << R"({"instances":{"1-a":{"pid":1},"1-b":{"instance_id":"1-b","pid":1,"port":1,)"
                                    R"("last_seen":5,"last_focused":5,"started_at":5,"sub_windows":[]}}})";
  auto instance = start_instance();
  const auto entries = registry().instances;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries.contains(instance->handle().instance_id));
}

TEST_F(InstanceCoordinatorTest, DeregisteringRemovesEveryEntryOfThisProcess) {
  // The first entry has this process's pid but an id that the coordinator did not make. Its
  // removal shows that deregister() goes by pid, not by its own id. Its last_seen of t0 keeps it
  // from being pruned at the start, hence the three entries below.
  write_fixture({{.instance_id = std::to_string(pid) + "-1", .pid = pid, .last_seen = t0}, other_process("1-a", t0)});
  auto instance = start_instance();
  ASSERT_EQ(registry().instances.size(), 3u);
  instance->deregister();
  const auto entries = registry().instances;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries.contains("1-a"));
}

TEST_F(InstanceCoordinatorTest, TheMostRecentlyFocusedOtherInstanceIsFound) {
  write_fixture({other_process("1-a", t0 - 10'000), other_process("1-b", t0 - 20'000)});
  auto instance = start_instance();
  instance->notify_focused();  // newest, but its own
  // Focus decides: 1-a was focused 10 s before t0 and 1-b 20 s before. The own entry is skipped,
  // however recent it is.
  EXPECT_EQ(instance->find_recent_instance()->instance_id, "1-a");
  clock.set(t0 + 80'000);  // 1-a last seen exactly 90,000 ms ago
  EXPECT_EQ(instance->find_recent_instance()->instance_id, "1-a");
  clock.set(t0 + 80'001);
  // Now 1-a is 90,001 ms old, one past the limit, and 1-b passed it at t0 + 70,001. The own entry
  // is never the answer, so nothing is left.
  EXPECT_EQ(instance->find_recent_instance(), std::nullopt);
}

TEST_F(InstanceCoordinatorTest, SettingsChangesReachEveryLiveOtherInstanceOnly) {
  Inbox first_inbox;
  Inbox second_inbox;
  auto first = start_instance(&first_inbox);
  clock.set(t0 + 1);
  auto second = start_instance(&second_inbox);
  // An entry whose last sign of life is 91 s old when the change is announced, though its port answers.
  test::RawPeer stale_peer;
  // Added only after both starts, because a start prunes: at t0 + 1 this entry is already 90,001
  // ms old and the second start would have dropped it.
  ASSERT_TRUE(update_registry(registry_path(), [&](InstanceRegistry& registry) {
    registry.instances["1-old"] = other_process("1-old", t0 - 90'000, stale_peer.port());
  }));
  clock.set(t0 + 1'000);

  first->broadcast_settings_updated();
  // Read directly after the call, so the test relies on broadcast_settings_updated returning only
  // once the peer has handled the command.
  EXPECT_EQ(second_inbox.commands(), std::vector<std::string>{R"({"kind":"settingsUpdated"})"});
  EXPECT_TRUE(first_inbox.commands().empty());
  // The peer listens on the port in the stale entry, so an attempt to reach it would show as an
  // open connection within the 200 ms.
  EXPECT_FALSE(stale_peer.accept(200ms).is_open());
}

TEST(InstanceCoordinatorPreparation, SaysWhichStepFailed) {
  test::TemporaryFolder folder;
  std::ofstream(folder.path() / "file") << "x";
  // An empty optional stands for a config folder that could not be determined. The second path
  // lies below a regular file, so creating the folder fails. In both the text before the colon
  // names the step.
  const std::vector<std::pair<std::optional<std::filesystem::path>, std::string>> cases = {
      {std::nullopt, "config dir: none of XDG_CONFIG_HOME, HOME and the account's home folder is absolute"},
      {folder.path() / "file" / "pelmor", "create config dir: Not a directory"},
  };
  for (const auto& [config_folder, error] : cases) {
    auto prepared = InstanceCoordinator::prepare({.config_folder = config_folder});
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(), error);
  }
}

}  // namespace
}  // namespace pelmor::coordinator
