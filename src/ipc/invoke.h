#pragma once
// One call of a page into the back end: the message, its one-time answer and its progress channels.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace pelmor {

// Answers one call exactly once, from any thread; later answers are ignored. The shell decides how
// an answer reaches the page.
class ReplyHandle {
 public:
  // ok: whether the call succeeded; json: the reply or the error value as JSON text.
  using Sink = std::function<void(bool ok, std::string json)>;

  ReplyHandle() = default;
  explicit ReplyHandle(Sink sink);

  void resolve(const nlohmann::ordered_json& value) const;
  void reject(const nlohmann::ordered_json& error) const;
  // The same with the value already written as JSON text.
  void resolve_json(std::string json) const;
  void reject_json(std::string json) const;
  bool answered() const;

 private:
  // A call whose handle goes away unanswered (its task was dropped, its body never ran) is refused
  // then, so that no page waits forever.
  struct State {
    Sink sink;
    std::atomic<bool> answered{false};
    ~State();
  };
  void answer(bool ok, std::string json) const;
  std::shared_ptr<State> state_;
};

// A progress stream to the page: each message is sent as {index, message}, the end as
// {index, end: true}, with index 0, 1, 2, ... Safe to use from any thread.
class Channel {
 public:
  using Sink = std::function<void(std::string json)>;

  Channel(std::uint64_t id, Sink sink);

  std::uint64_t id() const { return id_; }
  // Sending never fails: a page that has gone away simply receives nothing.
  void send(const nlohmann::ordered_json& message);
  // The same with the message already written as JSON text.
  void send_json(std::string_view message);
  void end();
  // Sends one frame with an index chosen by the caller; the page reorders frames by index.
  void send_frame(std::uint64_t index, const nlohmann::ordered_json& message);
  void end_at(std::uint64_t index);

 private:
  std::uint64_t id_;
  Sink sink_;
  std::shared_ptr<std::atomic<std::uint64_t>> next_index_;
};

// The prefix by which a page marks a channel argument, followed by the channel's decimal id.
inline constexpr std::string_view channel_argument_prefix = "__CHANNEL__:";

// Invoke message as the shell hands it to the registry.
struct InvokeMessage {
  std::string command;
  // The arguments object as JSON text; parsed where the command runs, so a large argument of an
  // asynchronous command never holds up the main thread.
  std::string payload_json = "{}";
  std::string window_label;
  ReplyHandle reply;
  // Opens the channel with the given id towards the calling page.
  std::function<Channel(std::uint64_t id)> open_channel;
};

}  // namespace pelmor
