#pragma once
// A loopback stand-in for an OpenAI-compatible provider: it answers each request with the next
// reply of its queue (a default one once the queue is empty), can hold a reply until the test lets
// it go, and keeps the JSON body of every request it was sent. Over TLS it also stands in for a
// provider's fixed host, which the AI runtime reaches through its connect-to mapping.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "loopback_https_server.h"

namespace pelmor::test {

struct ScriptedReply {
  int status = 200;
  std::string body;
  bool hold = false;  // answered only once release() was called
  std::string content_type = "application/json";
};

// A chat-completions reply with `text`, its finish reason and token counts, and the id `id`.
inline ScriptedReply chat_reply(std::string_view text, std::string_view finish = "stop", int input_tokens = 10,
                                int output_tokens = 5, std::string_view id = "gen") {
  const nlohmann::json body{
      {"id", id},
      {"choices", {{{"message", {{"role", "assistant"}, {"content", text}}}, {"finish_reason", finish}}}},
      {"usage", {{"prompt_tokens", input_tokens}, {"completion_tokens", output_tokens}}}};
  return {.status = 200, .body = body.dump()};
}

// A ChatGPT account's streamed reply: the one event that completes it, with `text` as its output.
inline ScriptedReply chatgpt_reply(std::string_view text) {
  const nlohmann::json completed{
      {"type", "response.completed"},
      {"response",
       {{"status", "completed"},
        {"model", "gpt-routed"},
        {"output", {{{"type", "message"}, {"content", {{{"type", "output_text"}, {"text", text}}}}}}}}}};
  return {.status = 200, .body = "data: " + completed.dump() + "\n\n", .content_type = "text/event-stream"};
}

class ScriptedAiProvider {
 public:
  explicit ScriptedAiProvider(ScriptedReply fallback = chat_reply("Add the feature"),
                              LoopbackServer::Security security = LoopbackServer::Security::plain)
      : fallback_(std::move(fallback)), server_(security) {
    server_.server().Post(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
      ScriptedReply reply;
      {
        std::unique_lock lock(mutex_);
        bodies_.push_back(nlohmann::json::parse(request.body, nullptr, false));
        changed_.notify_all();
        if (!queue_.empty()) {
          reply = std::move(queue_.front());
          queue_.pop_front();
        } else {
          reply = fallback_;
        }
        if (reply.hold) changed_.wait(lock, [this] { return released_ > 0 || closing_; });
        if (reply.hold && released_ > 0) --released_;
      }
      response.status = reply.status;
      response.set_content(reply.body, reply.content_type);
    });
  }
  ~ScriptedAiProvider() {
    std::lock_guard lock(mutex_);
    closing_ = true;
    changed_.notify_all();
  }
  ScriptedAiProvider(const ScriptedAiProvider&) = delete;
  ScriptedAiProvider& operator=(const ScriptedAiProvider&) = delete;

  // The endpoint to configure: "http://127.0.0.1:<port>/v1".
  std::string endpoint() const { return server_.url("/v1"); }
  int port() const { return server_.port(); }
  // The runtime's mapping that sends the HTTPS requests for `host` here.
  std::string connect_to(std::string_view host) const {
    return std::string(host) + ":443:127.0.0.1:" + std::to_string(server_.port());
  }

  void push(ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(reply));
  }
  // Lets one held reply go.
  void release() {
    std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  // Whether `count` requests arrived within `limit`.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return bodies_.size() >= count; });
  }
  std::vector<nlohmann::json> bodies() const {
    std::lock_guard lock(mutex_);
    return bodies_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ScriptedReply> queue_;
  ScriptedReply fallback_;
  std::vector<nlohmann::json> bodies_;
  int released_ = 0;
  bool closing_ = false;
  // Last, so that it stops its handlers while what they use is still there.
  LoopbackServer server_;
};

}  // namespace pelmor::test
