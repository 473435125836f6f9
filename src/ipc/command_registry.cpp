#include "command_registry.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "command_table.h"
#include "payload.h"
#include "support/json_record.h"
#include "support/json_reply.h"

namespace pelmor {
namespace {

std::atomic<std::uint64_t> next_task_id{1};

// Runs the body and gives back what the page is to be answered; the caller sends it.
CommandResult run(const CommandBody& body, InvokeMessage& message, AppHandle& app, const ManagedState& state,
                  std::stop_token stop, std::uint64_t task_id, std::function<void()> announce_settings) {
  // A payload that is no object reads as one without members; one that is no JSON, or that holds a
  // key twice or nests too deep, is refused before any argument is read.
  auto payload = read_payload(message.command, message.payload_json);
  if (!payload) return std::unexpected(json_string(payload.error()));
  message.payload_json = {};  // the document holds it now
  CommandCall call{message.command,      *payload, message.window_label,        app, state, std::move(stop),
                   message.open_channel, task_id,  std::move(announce_settings)};
  // A body that fails unexpectedly answers its own call only; the caller and later calls go on.
  try {
    return body(call);
  } catch (const std::exception& failure) {
    return std::unexpected(json_string(task_id != 0 ? failed_task_text(task_id, failure.what())
                                                    : "Command " + message.command + " failed: " + failure.what()));
  } catch (...) {
    return std::unexpected(
        json_string(task_id != 0 ? failed_task_text(task_id, std::nullopt) : "Command " + message.command + " failed"));
  }
}

void answer(const ReplyHandle& reply, CommandResult result) {
  if (result) {
    reply.resolve_json(std::move(result->text));
  } else {
    reply.reject_json(std::move(result.error().text));
  }
}

// Refuses the call of a task that the pool drops without running it (the pool is shutting down).
struct CancelledUnlessAnswered {
  ReplyHandle reply;
  std::string text;
  ~CancelledUnlessAnswered() { reply.reject_json(json_string(text).text); }
};

void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          constexpr std::string_view digits = "0123456789abcdef";
          out += "\\u{";
          if (byte >= 0x10) out += digits[byte >> 4];
          out += digits[byte & 0xf];
          out += '}';
        } else {
          out += c;
        }
    }
  }
}

}  // namespace

// Synchronous calls that run off the main thread, one lane per window and place (and kind of wait,
// on the blocking pool): each lane runs its calls one after another, in the order they came, on one
// task it starts while it has any.
struct SerialLanes {
  struct Lane {
    std::deque<std::function<void(std::stop_token)>> calls;
    bool running = false;
  };
  std::mutex mutex;
  std::map<std::string, Lane, std::less<>> lanes;

  static void submit(const std::shared_ptr<SerialLanes>& self,
                     const std::function<void(std::function<void(std::stop_token)>)>& start, std::string key,
                     std::function<void(std::stop_token)> call) {
    {
      const std::lock_guard lock(self->mutex);
      Lane& lane = self->lanes[key];
      lane.calls.push_back(std::move(call));
      if (lane.running) return;
      lane.running = true;
    }
    start([self, key = std::move(key)](std::stop_token stop) { self->drain(key, stop); });
  }

  // Calls left when the pool stops are dropped with the lane: each answers as cancelled.
  void drain(const std::string& key, const std::stop_token& stop) {
    for (;;) {
      std::function<void(std::stop_token)> call;
      {
        const std::lock_guard lock(mutex);
        auto found = lanes.find(key);
        if (found->second.calls.empty() || stop.stop_requested()) {
          lanes.erase(found);
          return;
        }
        call = std::move(found->second.calls.front());
        found->second.calls.pop_front();
      }
      call(stop);
    }
  }
};

CommandPlace command_place(CommandMode mode, CommandWork work) {
  switch (work) {
    case CommandWork::memory:
      return mode == CommandMode::synchronous ? CommandPlace::main_thread : CommandPlace::command_pool;
    case CommandWork::local:
      return CommandPlace::command_pool;
    case CommandWork::remote:
      return CommandPlace::blocking_pool;
  }
  return CommandPlace::command_pool;
}

std::string failed_task_text(std::uint64_t task_id, std::optional<std::string_view> message) {
  std::string text = "task " + std::to_string(task_id) + " panicked";
  if (message) {
    text += " with message \"";
    append_escaped(text, *message);
    text += '"';
  }
  return text;
}

std::string cancelled_task_text(std::uint64_t task_id) { return "task " + std::to_string(task_id) + " was cancelled"; }

JsonText json_text(const nlohmann::ordered_json& value) { return {support::write_json_reply(value)}; }

JsonText json_string(std::string_view text) { return {support::write_json(std::string(text))}; }

unsigned command_pool_threads() { return std::max(4U, std::thread::hardware_concurrency()); }

CommandRegistry::CommandRegistry(AppHandle& app, const ManagedState& state, support::TaskPool& pool,
                                 support::TaskPool& blocking_pool)
    : app_(app),
      state_(state),
      pool_(pool),
      blocking_kinds_(blocking_pool, wait_kind_caps),
      lanes_(std::make_shared<SerialLanes>()) {}

CommandRegistry::CommandRegistry(AppHandle& app, const ManagedState& state, support::TaskPool& pool)
    : CommandRegistry(app, state, pool, pool) {}

void CommandRegistry::add(Command command) {
  std::string name = command.name;
  if (!commands_.try_emplace(std::move(name), std::move(command)).second) {
    std::fprintf(stderr, "pelmor: command %s is bound twice\n", command.name.c_str());
    std::abort();
  }
}

const Command* CommandRegistry::find(std::string_view name) const {
  auto found = commands_.find(name);
  return found == commands_.end() ? nullptr : &found->second;
}

std::vector<std::string_view> CommandRegistry::names() const {
  std::vector<std::string_view> names;
  names.reserve(commands_.size());
  for (const auto& [name, command] : commands_) names.push_back(name);
  return names;
}

void CommandRegistry::set_settings_announcer(std::function<void()> announce) {
  announce_settings_ = std::move(announce);
}

bool CommandRegistry::handle(InvokeMessage message) {
  auto found = commands_.find(message.command);
  if (found == commands_.end()) return false;
  CommandBody body = found->second.body;
  const CommandMode mode = found->second.mode;
  const CommandPlace place = command_place(mode, found->second.work);
  const CommandSpec* entry = find_command_spec(message.command);
  std::function<void()> announce;
  std::function<void()> body_announces;
  if (entry != nullptr && entry->announcement == SettingsAnnouncement::registry) announce = announce_settings_;
  if (entry != nullptr && entry->announcement == SettingsAnnouncement::body) body_announces = announce_settings_;
  // Remote work takes its kind's share of the blocking pool; the rest goes to the command pool.
  const WaitKind wait = entry != nullptr ? entry->wait : WaitKind::none;
  const std::function<void(std::function<void(std::stop_token)>)> start =
      [this, place, wait](std::function<void(std::stop_token)> task) {
        if (place == CommandPlace::blocking_pool) {
          blocking_kinds_.submit(static_cast<std::size_t>(wait), std::move(task));
        } else {
          pool_.submit(std::move(task));
        }
      };

  if (mode == CommandMode::synchronous) {
    // The change is stored; the other instances hear of it before the page does, from the blocking
    // pool, so that a peer slow to answer holds up this one call and not the window.
    // `until_answered` goes with the answer, so a call off the main thread counts as cancelled
    // only when its announcement is dropped unanswered, not as soon as its body is done.
    auto finish = [&kinds = blocking_kinds_](std::function<void()> tell_others, ReplyHandle reply, CommandResult result,
                                             std::shared_ptr<void> until_answered) {
      if (!result || !tell_others) {
        answer(reply, std::move(result));
        return;
      }
      kinds.submit(static_cast<std::size_t>(WaitKind::announcement),
                   [tell_others = std::move(tell_others), reply = std::move(reply), result = std::move(result),
                    until_answered = std::move(until_answered)](std::stop_token) mutable {
                     tell_others();
                     answer(reply, std::move(result));
                   });
    };
    if (place == CommandPlace::main_thread) {
      CommandResult result = run(body, message, app_, state_, {}, 0, std::move(body_announces));
      finish(std::move(announce), message.reply, std::move(result), nullptr);
      return true;
    }
    std::string lane = message.window_label + (place == CommandPlace::blocking_pool
                                                   ? "\nremote\n" + std::to_string(static_cast<unsigned>(wait))
                                                   : std::string("\nlocal"));
    auto cancelled =
        std::make_shared<CancelledUnlessAnswered>(message.reply, "Command " + message.command + " was cancelled");
    SerialLanes::submit(
        lanes_, start, std::move(lane),
        [body = std::move(body), announce = std::move(announce), body_announces = std::move(body_announces),
         &app = app_, &state = state_, message = std::move(message), cancelled = std::move(cancelled),
         finish](std::stop_token stop) mutable {
          CommandResult result = run(body, message, app, state, std::move(stop), 0, std::move(body_announces));
          finish(std::move(announce), message.reply, std::move(result), std::move(cancelled));
        });
    return true;
  }
  // The whole call moves into the task before any argument is read.
  const std::uint64_t task_id = next_task_id.fetch_add(1);
  auto cancelled = std::make_shared<CancelledUnlessAnswered>(message.reply, cancelled_task_text(task_id));
  start([body = std::move(body), announce = std::move(announce), body_announces = std::move(body_announces),
         &app = app_, &state = state_, message = std::move(message), task_id,
         cancelled = std::move(cancelled)](std::stop_token stop) mutable {
    CommandResult result = run(body, message, app, state, std::move(stop), task_id, std::move(body_announces));
    if (result && announce) announce();
    answer(message.reply, std::move(result));
  });
  return true;
}

std::expected<Channel, std::string> channel_argument(CommandCall& call, std::string_view key) {
  auto member = support::decode_argument<std::string>(call.payload, call.command, key);
  if (!member) return std::unexpected(std::move(member.error()));
  const std::string& text = *member;
  const auto invalid = [&] {
    return std::unexpected("invalid channel value `" + text + "`, expected a string in the `__CHANNEL__:ID` format");
  };
  if (!text.starts_with(channel_argument_prefix)) return invalid();
  std::uint64_t id = 0;
  const char* first = text.data() + channel_argument_prefix.size();
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, id);
  if (error != std::errc{} || end != last) return invalid();
  return call.open_channel(id);
}

}  // namespace pelmor
