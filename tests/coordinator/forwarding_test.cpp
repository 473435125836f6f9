/*
 * Checks how a start that asks to reuse a window hands its action to another running instance,
 * first as the JSON of the command alone, then over loopback connections. The fixture writes a
 * registry naming fake servers, starts a coordinator on the same folder and calls
 * forward_reuse_window_action, after which the tests compare the result, what the servers received
 * and what is left in the file. A fake server and its registry entry share one port and one token,
 * so an entry has to be made from the server it should reach. The clock moves only when a test
 * sets it, which fixes focus times and instance ids.
 */
#include "coordinator/forwarding.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "coordinator/control_token.h"
#include "coordinator_fixture.h"
#include "support/json_record.h"

namespace pelmor::coordinator {
namespace {

using namespace std::chrono_literals;
using cli::ContextAction;
using cli::ShellStartupAction;
using cli::WindowRouting;

constexpr std::uint64_t now_ms = 1'700'000'000'000;

const git::CloneWindowStartupOptions forwarded_copy_options{
    git::LocalCopyStartupOptions{.source = "/s", .start_copy = true}};

// No JSON text equals the bare word "nothing", so one string comparison checks both whether there
// is a command and what it holds.
std::string command_text(const ShellStartupAction& action) {
  const auto command = reuse_window_command(action);
  return command ? support::write_json(*command) : "nothing";
}

// The clone_repo case asks for reuse but carries no window options, so it yields no command, while
// the local copy with options becomes openCloneWindow. The last case leaves routing unset, which
// has to count as not asking for reuse.
TEST(Forwarding, OnlyAStartThatAsksToReuseAWindowForwardsItsAction) {
  const auto reuse = WindowRouting::reuse_window;
  const std::vector<std::pair<ShellStartupAction, std::string>> cases = {
      {{.action = ContextAction::open_repo, .path = "/r", .routing = reuse},
       R"({"kind":"openRepo","data":{"path":"/r"}})"},
      {{.action = ContextAction::initialise_repo, .path = "/i", .routing = reuse},
       R"({"kind":"initialiseRepo","data":{"path":"/i"}})"},
      {{.action = ContextAction::local_copy_repo,
        .path = "/d",
        .routing = reuse,
        .window_options = forwarded_copy_options},
       R"({"kind":"openCloneWindow","data":{"options":{"operationMode":"copy","options":{"source":"/s",)"
       R"("destinationMode":"dropOnTop","startCopy":true}}}})"},
      {{.action = ContextAction::clone_repo, .path = "/d", .routing = reuse}, "nothing"},
      {{.action = ContextAction::open_repo, .path = "/r", .routing = WindowRouting::new_window}, "nothing"},
      {{.action = ContextAction::open_repo, .path = "/r"}, "nothing"},
  };
  for (const auto& [action, expected] : cases) EXPECT_EQ(command_text(action), expected) << expected;
}

// A running instance that answers every command with the outcome a test chooses.
class FakeInstance {
 public:
  explicit FakeInstance(CommandOutcome outcome) : outcome_(std::move(outcome)) {
    auto listener = bind_loopback();
    // ASSERT macros cannot be used in a constructor, so a missing socket ends the whole test
    // program.
    if (!listener || !make_non_blocking(*listener)) std::abort();
    // Read before the listener is moved into the server on the next line; entry() needs the port
    // later.
    port_ = *local_port(*listener);
    server_ = std::move(*ControlServer::start(std::move(*listener), token_, [this](const CoordinatorCommand& command) {
      // The test thread waits for this answer inside the forward, so the handler runs on another
      // thread and received_ needs the lock.
      const std::lock_guard lock(mutex_);
      received_.push_back(support::write_json(command));
      return outcome_;
    }));
  }
  // One time serves as last seen, focused and started, so it decides both whether the entry is
  // live and how it ranks. The pid is not the test's own, because deregistering removes every
  // entry with the own pid.
  InstanceInfo entry(std::uint64_t focused) const {
    return {.instance_id = "1-" + std::to_string(port_),
            .pid = 1,
            .port = port_,
            .last_seen = focused,
            .last_focused = focused,
            .started_at = focused,
            .token = token_};
  }
  std::vector<std::string> received() {
    const std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  CommandOutcome outcome_;
  std::string token_ = *draw_control_token();
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> received_;
  // Declared last and so destroyed first, before the mutex, the list and the outcome that its
  // handler uses.
  std::unique_ptr<ControlServer> server_;
};

class ForwardingTest : public ::testing::Test {
 protected:
  // The registry is written before start(), so the others are already in it when the new
  // coordinator registers. Entries are keyed by id, so two with the same id would become one.
  std::unique_ptr<InstanceCoordinator> start_with(const std::vector<InstanceInfo>& others) {
    std::filesystem::create_directories(folder.path());
    InstanceRegistry registry;
    for (const auto& entry : others) registry.instances[entry.instance_id] = entry;
    EXPECT_TRUE(write_registry(registry_path(), registry));
    auto prepared = InstanceCoordinator::prepare({.config_folder = folder.path(), .clock = clock.function()});
    EXPECT_TRUE(prepared && (*prepared)->start());
    return std::move(*prepared);
  }
  std::filesystem::path registry_path() const { return folder.path() / "instance-registry.json"; }

  test::TemporaryFolder folder;
  test::ManualClock clock{now_ms};
  const ShellStartupAction open{
      .action = ContextAction::open_repo, .path = "/r", .routing = WindowRouting::reuse_window};
};

TEST_F(ForwardingTest, TheInstanceFocusedLastTakesTheActionAndTheForwarderLeavesTheRegistry) {
  FakeInstance earlier({200, "/r"});
  FakeInstance later({200, "/r"});
  // Both are well within the 90 seconds, so only the focus time separates them: 1,000 ms ago beats
  // 2,000 ms ago. The coordinator's own entry is newer than both but is no candidate.
  auto self = start_with({earlier.entry(now_ms - 2'000), later.entry(now_ms - 1'000)});
  EXPECT_TRUE(forward_reuse_window_action(*self, open));
  EXPECT_EQ(later.received(), std::vector<std::string>{R"({"kind":"openRepo","data":{"path":"/r"}})"});
  EXPECT_TRUE(earlier.received().empty());
  // Gone from the file, so the next start with --reuse-window reaches `later` again.
  EXPECT_FALSE(read_registry(registry_path()).instances.contains(self->handle().instance_id));
}

TEST_F(ForwardingTest, ARefusalOrAnInstanceThatIsGoneLeavesTheStartToGoOn) {
  FakeInstance refusing({500, "clone window not found"});
  std::uint16_t gone_port = 0;
  {
    test::RawPeer gone;
    // Taken while the peer exists; the peer is destroyed at the end of the block, so the entry
    // below names a port on which this test no longer listens.
    gone_port = gone.port();
  }
  InstanceInfo gone_entry = refusing.entry(now_ms - 1'000);
  gone_entry.instance_id = "1-gone";
  gone_entry.port = gone_port;

  // In turn: an instance that answers 500, one whose port is gone, and no other instance at all.
  const std::vector<std::vector<InstanceInfo>> cases = {{refusing.entry(now_ms)}, {gone_entry}, {}};
  for (const auto& others : cases) {
    auto self = start_with(others);
    EXPECT_FALSE(forward_reuse_window_action(*self, open));
    EXPECT_TRUE(read_registry(registry_path()).instances.contains(self->handle().instance_id));
    // An id is made of the pid and the start time, so without this step the next coordinator in
    // this process would get the same id.
    clock.set(clock() + 1);
  }
  // Only the first case names this server's port, so a count of 2 would mean that a refused
  // command was sent again.
  EXPECT_EQ(refusing.received().size(), 1u);
}

TEST_F(ForwardingTest, NothingIsSentWithoutReuseWindowOrWithoutCloneOptions) {
  // It would accept with 200, so a false result below cannot come from a refusal.
  FakeInstance target({200, "ok"});
  auto self = start_with({target.entry(now_ms)});
  ShellStartupAction new_window = open;
  new_window.routing = WindowRouting::new_window;
  const ShellStartupAction clone{
      .action = ContextAction::clone_repo, .path = "/d", .routing = WindowRouting::reuse_window};
  EXPECT_FALSE(forward_reuse_window_action(*self, new_window));
  EXPECT_FALSE(forward_reuse_window_action(*self, clone));
  EXPECT_TRUE(target.received().empty());
}

}  // namespace
}  // namespace pelmor::coordinator
