#pragma once
// The one door through which the pages reach the back end: a table of commands by exact name, each
// run at once on the main thread or as a task on the pool.

#include <expected>
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app_handle.h"
#include "invoke.h"
#include "support/task_pool.h"

namespace pelmor {

enum class CommandMode { synchronous, asynchronous };

// What a command body sees of its call.
struct CommandCall {
  const nlohmann::json& payload;
  std::string_view window_label;
  AppHandle& app;
  std::stop_token stop;
  const std::function<Channel(std::uint64_t id)>& open_channel;
};

// A reply value, or the error value the page's promise is rejected with (a JSON string or object).
using CommandResult = std::expected<nlohmann::ordered_json, nlohmann::ordered_json>;
using CommandBody = std::function<CommandResult(CommandCall&)>;

struct Command {
  std::string name;
  CommandMode mode = CommandMode::synchronous;
  CommandBody body;
};

class CommandRegistry {
 public:
  CommandRegistry(AppHandle& app, support::TaskPool& pool);

  void add(Command command);

  // Answers a known command through its reply handle (asynchronous ones later, from the pool) and
  // returns true; for an unknown name answers nothing and returns false. Call on the main thread.
  bool handle(InvokeMessage message);

 private:
  AppHandle& app_;
  support::TaskPool& pool_;
  std::map<std::string, Command, std::less<>> commands_;
};

// The text of an argument refusal, for bodies that read their own arguments.
std::string missing_argument_text(std::string_view command, std::string_view key);

// Reads the channel argument under key ("__CHANNEL__:<id>").
std::expected<Channel, std::string> channel_argument(CommandCall& call, std::string_view command, std::string_view key);

}  // namespace pelmor
