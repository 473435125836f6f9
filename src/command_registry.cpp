/*
 * Looks up the command a page names in a table and answers the message's reply with the body's
 * result. A synchronous command runs before handle returns, while an asynchronous one moves its
 * message into a pool task that replies later. Both paths meet in run, which turns a value into a
 * resolve and an error into a reject.
 */
#include "command_registry.h"

#include <charconv>

namespace pelmor {
namespace {

void run(const Command& command, InvokeMessage& message, AppHandle& app, std::stop_token stop) {
  // The call holds references into the message, so the message must stay alive until the body
  // returns.
  CommandCall call{message.payload, message.window_label, app, std::move(stop), message.open_channel};
  CommandResult result = command.body(call);
  if (result) {
    message.reply.resolve(*result);
  } else {
    message.reply.reject(result.error());
  }
}

}  // namespace

CommandRegistry::CommandRegistry(AppHandle& app, support::TaskPool& pool) : app_(app), pool_(pool) {}

void CommandRegistry::add(Command command) {
  // Copied out first, because the command is moved into the table with its own name. Adding a name
  // again replaces the earlier command.
  std::string name = command.name;
  commands_.insert_or_assign(std::move(name), std::move(command));
}

bool CommandRegistry::handle(InvokeMessage message) {
  auto found = commands_.find(message.command);
  if (found == commands_.end()) return false;
  // A pool task keeps this reference after handle returns. Map nodes stay put when other names are
  // added, but adding the same name assigns over this very object.
  const Command& command = found->second;
  if (command.mode == CommandMode::synchronous) {
    // The empty stop token never reports a stop request.
    run(command, message, app_, {});
    return true;
  }
  // The whole call moves into the task before any argument is read.
  pool_.submit([&command, &app = app_, message = std::move(message)](std::stop_token stop) mutable {
    run(command, message, app, std::move(stop));
  });
  return true;
}

std::string missing_argument_text(std::string_view command, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: command " +
         std::string(command) + " missing required key " + std::string(key);
}

std::expected<Channel, std::string> channel_argument(CommandCall& call, std::string_view command, std::string_view key) {
  auto member = call.payload.find(key);
  // A payload that is not a JSON object also ends up here, since find then returns end().
  if (member == call.payload.end()) return std::unexpected(missing_argument_text(command, key));
  if (!member->is_string()) {
    return std::unexpected("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                           "`: expected a string");
  }
  const std::string& text = member->get_ref<const std::string&>();
  const auto invalid = [&] {
    return std::unexpected("invalid channel value `" + text + "`, expected a string in the `__CHANNEL__:ID` format");
  };
  if (!text.starts_with(channel_argument_prefix)) return invalid();
  std::uint64_t id = 0;
  const char* first = text.data() + channel_argument_prefix.size();
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, id);
  // The digits must fill the rest of the text: "__CHANNEL__:12" gives 12, while "__CHANNEL__:12x",
  // "__CHANNEL__:" and a number beyond 64 bits are refused.
  if (error != std::errc{} || end != last) return invalid();
  return call.open_channel(id);
}

}  // namespace pelmor
