#pragma once
// The one door through which the pages reach the back end: commands by exact name, each run at once
// on the main thread or as a task on a pool, with its arguments read in declared order. Commands
// that wait on the network or the user run on a pool of their own, so that however long a peer
// keeps them the repository commands still find threads free, each kind of wait within its own
// share of it. A synchronous command that does more than memory work runs off the main thread too,
// after the earlier such calls of its window: a page's synchronous calls take effect in the order
// it sent them, as they would on one thread.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_handle.h"
#include "command_kinds.h"
#include "invoke.h"
#include "managed_state.h"
#include "support/capped_kinds.h"
#include "support/task_pool.h"

namespace pelmor {

enum class CommandPlace { main_thread, command_pool, blocking_pool };
CommandPlace command_place(CommandMode mode, CommandWork work);

// How many tasks of each kind may run at once, by WaitKind.
inline constexpr std::array<unsigned, 7> wait_kind_caps{16, 4, 40, 2, 8, 40, 8};

// The program's two pools: the command pool as many threads as the machine runs at once (four at
// least), started at once; the blocking pool enough for every avatar of a page of the Log waiting
// beside sign-ins, AI runs and network git runs, started as they are needed.
unsigned command_pool_threads();
inline constexpr unsigned blocking_pool_threads = 128;
// Every kind's full share at once still leaves none of them waiting for a thread.
static_assert(std::accumulate(wait_kind_caps.begin(), wait_kind_caps.end(), 0U) <= blocking_pool_threads);

// A reply or an error value, already written as JSON text.
struct JsonText {
  std::string text;
};
JsonText json_text(const nlohmann::ordered_json& value);
JsonText json_string(std::string_view text);

// What a command body sees of its call.
struct CommandCall {
  std::string_view command;
  const nlohmann::json& payload;
  std::string_view window_label;
  AppHandle& app;
  const ManagedState& state;
  std::stop_token stop;
  const std::function<Channel(std::uint64_t id)>& open_channel;
  // The number of the task an asynchronous call runs as (1, 2, ...); 0 for a synchronous call.
  std::uint64_t task_id = 0;
  // Tells the other instances of a settings change; set only for a command whose table entry says
  // its body announces. It may wait on other processes.
  std::function<void()> announce_settings{};
};

// The reply, or the error value the page's promise is rejected with (a JSON string or object).
using CommandResult = std::expected<JsonText, JsonText>;
using CommandBody = std::function<CommandResult(CommandCall&)>;

struct Command {
  std::string name;
  CommandMode mode = CommandMode::synchronous;
  CommandBody body;
  CommandWork work = CommandWork::memory;
};

class CommandRegistry {
 public:
  CommandRegistry(AppHandle& app, const ManagedState& state, support::TaskPool& pool, support::TaskPool& blocking_pool);
  // Both kinds of command on one pool, for callers whose commands never wait on the network.
  CommandRegistry(AppHandle& app, const ManagedState& state, support::TaskPool& pool);

  // Each name is bound once; a second body for it is a programming error and ends the process.
  void add(Command command);

  // The body bound under that exact name, or null.
  const Command* find(std::string_view name) const;

  // The names bodies are bound to, sorted.
  std::vector<std::string_view> names() const;

  // Runs after every successful call of a command whose table entry has the registry announce its
  // settings change, before the page gets its answer: on the blocking pool for a synchronous
  // command, whose answer waits for it while the main thread goes on, and on the command's own task
  // for an asynchronous one. A body that announces itself gets it through its call instead.
  void set_settings_announcer(std::function<void()> announce);

  // Answers a call through its reply handle (all but a synchronous memory command later, from a
  // pool) and returns true; for a name that no body is bound to answers nothing and returns false. Call on the main
  // thread.
  bool handle(InvokeMessage message);

 private:
  AppHandle& app_;
  const ManagedState& state_;
  support::TaskPool& pool_;
  support::CappedKinds blocking_kinds_;
  std::map<std::string, Command, std::less<>> commands_;
  std::function<void()> announce_settings_;
  std::shared_ptr<struct SerialLanes> lanes_;
};

// The texts of an asynchronous call whose task ended without a result: it failed with `message`
// (shown quoted and escaped) or with nothing to show, or it was dropped before it ran.
std::string failed_task_text(std::uint64_t task_id, std::optional<std::string_view> message);
std::string cancelled_task_text(std::uint64_t task_id);

// Reads the channel argument under key ("__CHANNEL__:<id>").
std::expected<Channel, std::string> channel_argument(CommandCall& call, std::string_view key);

}  // namespace pelmor
