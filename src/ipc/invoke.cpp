/*
 * Carries a command's outcome back to its caller: one final answer through a reply handle, and any
 * number of numbered frames through a channel. Both write JSON text and pass it to a sink.
 */
#include "invoke.h"

#include "support/json_reply.h"

namespace pelmor {

ReplyHandle::ReplyHandle(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

ReplyHandle::State::~State() {
  // Runs when the last owner of the state goes; the exchange keeps an already answered call from
  // getting a second reply.
  if (!answered.exchange(true) && sink) sink(false, "\"The command was dropped before it could answer\"");
}

void ReplyHandle::resolve(const nlohmann::ordered_json& value) const { answer(true, support::write_json_reply(value)); }

void ReplyHandle::reject(const nlohmann::ordered_json& error) const { answer(false, support::write_json_reply(error)); }

void ReplyHandle::resolve_json(std::string json) const { answer(true, std::move(json)); }

void ReplyHandle::reject_json(std::string json) const { answer(false, std::move(json)); }

bool ReplyHandle::answered() const { return state_ && state_->answered.load(); }

void ReplyHandle::answer(bool ok, std::string json) const {
  // The atomic exchange lets the first answer through; later or racing ones are dropped silently.
  if (!state_ || state_->answered.exchange(true)) return;
  state_->sink(ok, std::move(json));
}

Channel::Channel(std::uint64_t id, Sink sink)
    : id_(id), sink_(std::move(sink)), next_index_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

void Channel::send(const nlohmann::ordered_json& message) { send_json(support::write_json_reply(message)); }

void Channel::send_json(std::string_view message) {
  if (!sink_ || !next_index_) return;
  // The message is spliced in unescaped, so it must already be valid JSON: a first send of 5 gives
  // {"index":0,"message":5}.
  sink_("{\"index\":" + std::to_string(next_index_->fetch_add(1)) + ",\"message\":" + std::string(message) + "}");
}

void Channel::end() {
  // The end frame uses up an index too: after sends 0 and 1 it carries 2.
  if (next_index_) end_at(next_index_->fetch_add(1));
}

// The caller supplies the index and the shared counter does not advance, so mixing this with send
// can repeat numbers.
void Channel::send_frame(std::uint64_t index, const nlohmann::ordered_json& message) {
  if (!sink_) return;
  sink_("{\"index\":" + std::to_string(index) + ",\"message\":" + support::write_json_reply(message) + "}");
}

void Channel::end_at(std::uint64_t index) {
  if (!sink_) return;
  sink_("{\"index\":" + std::to_string(index) + ",\"end\":true}");
}

}  // namespace pelmor
