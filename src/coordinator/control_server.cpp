#include "coordinator/control_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <vector>

#include "coordinator/control_token.h"
#include "support/thread_group.h"
#include "support/utf8_decoder.h"

namespace pelmor::coordinator {

struct ControlServer::Shared {
  Socket listener;
  std::string token;
  CommandHandler handler;
  std::mutex mutex;
  int connections = 0;  // authorised requests being acted on
  // The connections' threads, joined when the server stops; declared last, so they end first.
  support::ThreadGroup serving;
};

namespace {

using namespace std::chrono_literals;

constexpr auto accept_poll_interval = 150ms;
constexpr auto accept_error_pause = 500ms;
constexpr auto reply_write_timeout = 2s;
// Connections taken from the listener at one turn: fewer than the waiting ones, so that a request
// that has arrived is read before a flood of newer connections can push it out.
constexpr std::size_t accepts_per_turn = 8;

// A connection whose request is still coming, read by the accepting thread alone.
struct Waiting {
  Socket connection;
  std::string bytes;
  std::chrono::steady_clock::time_point deadline;
};

CommandOutcome act(const CommandHandler& handler, const CoordinatorCommand& command) {
  // Whatever the handler does, the peer gets its one reply.
  try {
    return handler(command);
  } catch (const std::exception& failure) {
    return {500, std::string("Coordinator command failed: ") + failure.what()};
  } catch (...) {
    return {500, "Coordinator command failed"};
  }
}

bool authorised(const ControlServer::Shared& shared, std::string_view request) {
  const auto presented = header_value(split_message(request).head, token_header);
  return presented && tokens_equal(*presented, shared.token);
}

void reply(const Socket& connection, const CommandOutcome& outcome) {
  // The peer may have gone; nothing is left to do about it.
  const auto deadline = std::chrono::steady_clock::now() + reply_write_timeout;
  if (send_all(connection, reply_text(outcome.status, outcome.message), deadline)) {
    finish_connection(connection, deadline);
  }
}

void serve(ControlServer::Shared& shared, const Socket& connection, const std::string& request) {
  auto command = read_command(split_message(request).body);
  if (!command) return reply(connection, {400, std::move(command.error())});
  reply(connection, act(shared.handler, *command));
}

// The refusal is written without waiting: the request was read whole, and a peer without the
// token gets no thread and no wait of the server's.
void refuse_unauthorised(Socket connection) {
  const std::string text = reply_text(403, "invalid instance token");
  (void)::send(connection.fd(), text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  ::shutdown(connection.fd(), SHUT_WR);
}

// A whole request (or what came of it): acted on by a thread of its own when it carries the token
// and a slot is free, refused otherwise.
void judge(const std::shared_ptr<ControlServer::Shared>& shared, Waiting waiting) {
  const std::string request = support::decode_utf8_lossy(waiting.bytes);
  if (!authorised(*shared, request)) return refuse_unauthorised(std::move(waiting.connection));
  {
    const std::lock_guard lock(shared->mutex);
    if (shared->connections >= max_served_connections) return refuse_connection(std::move(waiting.connection));
    ++shared->connections;
  }
  // The threads see the shared state without holding it: the server joins them before it goes.
  ControlServer::Shared* state = shared.get();
  const auto finished = [state] {
    const std::lock_guard lock(state->mutex);
    --state->connections;
  };
  const auto started =
      shared->serving.start([state, finished, connection = std::move(waiting.connection), request](std::stop_token) {
        serve(*state, connection, request);
        finished();
      });
  // No thread for this one: it is closed unanswered.
  if (!started) finished();
}

enum class Progress { waiting, whole, gone };

// Takes what the peer has sent so far without waiting for more.
Progress read_available(Waiting& waiting) {
  char buffer[4096];
  while (waiting.bytes.size() < max_request_bytes && !message_complete(waiting.bytes)) {
    const std::size_t wanted = std::min(sizeof buffer, max_request_bytes - waiting.bytes.size());
    const ssize_t count = ::recv(waiting.connection.fd(), buffer, wanted, MSG_DONTWAIT);
    if (count > 0) {
      waiting.bytes.append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Progress::waiting;
    // Closed or failed: what came is the request, and nothing is no request at all.
    return waiting.bytes.empty() ? Progress::gone : Progress::whole;
  }
  return Progress::whole;
}

// One thread reads every connection's request, a bounded number of bytes each within the read
// time-out, so that connections which never send one cost no thread of their own. When more wait
// than the server keeps, the oldest is dropped: a peer that sends its request when it connects, as
// every instance does, is read long before it becomes the oldest, however many others keep
// connecting and idling.
void accept_loop(const std::shared_ptr<ControlServer::Shared>& shared, std::stop_token stop) {
  std::deque<Waiting> waiting;
  std::vector<pollfd> watched;
  while (!stop.stop_requested()) {
    watched.assign(1, pollfd{.fd = shared->listener.fd(), .events = POLLIN, .revents = 0});
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(accept_poll_interval);
    const auto now = std::chrono::steady_clock::now();
    for (const auto& entry : waiting) {
      watched.push_back({.fd = entry.connection.fd(), .events = POLLIN, .revents = 0});
      wait = std::min(wait, std::max(0ms, std::chrono::ceil<std::chrono::milliseconds>(entry.deadline - now)));
    }
    if (::poll(watched.data(), watched.size(), static_cast<int>(wait.count())) < 0 && errno != EINTR) {
      std::this_thread::sleep_for(accept_error_pause);
      continue;
    }

    std::deque<Waiting> still;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      Waiting& entry = waiting[i];
      const bool ready = (watched[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
      const Progress progress = ready ? read_available(entry) : Progress::waiting;
      const bool timed_out = std::chrono::steady_clock::now() >= entry.deadline;
      if (progress == Progress::waiting && !timed_out) {
        still.push_back(std::move(entry));
      } else if (progress == Progress::whole || (progress == Progress::waiting && !entry.bytes.empty())) {
        judge(shared, std::move(entry));  // a time-out ends one that came in part: judged on what came
      }
      // Anything else (closed, or silent to the end) goes unanswered.
    }
    waiting = std::move(still);

    if ((watched[0].revents & POLLIN) == 0) continue;
    for (std::size_t taken = 0; taken < accepts_per_turn; ++taken) {
      auto connection = accept_connection(shared->listener, 0ms);
      if (!connection) {
        std::this_thread::sleep_for(accept_error_pause);
        break;
      }
      if (!connection->is_open()) break;
      if (waiting.size() >= max_waiting_connections) {
        refuse_connection(std::move(waiting.front().connection));
        waiting.pop_front();
      }
      waiting.push_back({.connection = std::move(*connection),
                         .bytes = {},
                         .deadline = std::chrono::steady_clock::now() + request_read_timeout});
    }
  }
}

}  // namespace

std::expected<std::unique_ptr<ControlServer>, std::string> ControlServer::start(Socket listener, std::string token,
                                                                                CommandHandler handler) {
  auto shared = std::make_shared<Shared>();
  shared->listener = std::move(listener);
  shared->token = std::move(token);
  shared->handler = std::move(handler);
  std::unique_ptr<ControlServer> server(new ControlServer(shared));
  try {
    server->accepting_ = std::jthread([shared](std::stop_token stop) { accept_loop(shared, std::move(stop)); });
  } catch (const std::system_error& failure) {
    return std::unexpected(std::string(failure.what()));
  }
  return server;
}

ControlServer::~ControlServer() {
  accepting_.request_stop();
  if (accepting_.joinable()) accepting_.join();
  shared_->serving.join_all();
}

}  // namespace pelmor::coordinator
