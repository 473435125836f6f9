#include "coordinator/control_server.h"

#include <exception>
#include <mutex>
#include <system_error>

#include "coordinator/control_token.h"
#include "support/thread_group.h"
#include "support/utf8_decoder.h"

namespace pelmor::coordinator {

struct ControlServer::Shared {
  Socket listener;
  std::string token;
  CommandHandler handler;
  std::mutex mutex;
  int connections = 0;  // being served
  // The connections' threads, joined when the server stops; declared last, so they end first.
  support::ThreadGroup serving;
};

namespace {

using namespace std::chrono_literals;

constexpr auto accept_poll_interval = 150ms;
constexpr auto accept_error_pause = 500ms;
constexpr auto reply_write_timeout = 2s;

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

CommandOutcome answer(const ControlServer::Shared& shared, const std::string& request) {
  const auto [head, body] = split_message(request);
  const auto presented = header_value(head, token_header);
  if (!presented || !tokens_equal(*presented, shared.token)) return {403, "invalid instance token"};
  auto command = read_command(body);
  if (!command) return {400, std::move(command.error())};
  return act(shared.handler, *command);
}

void serve(ControlServer::Shared& shared, const Socket& connection) {
  // The request is read until it is whole, but never for longer than the time-out, so that an
  // idle or dribbling connection cannot hold its thread.
  const auto received = receive_message(connection, max_request_bytes,
                                        std::chrono::steady_clock::now() + request_read_timeout, message_complete);
  if (received.bytes.empty()) return;  // closed or silent: no reply
  const auto outcome = answer(shared, support::decode_utf8_lossy(received.bytes));
  // The peer may have gone; nothing is left to do about it.
  const auto deadline = std::chrono::steady_clock::now() + reply_write_timeout;
  if (send_all(connection, reply_text(outcome.status, outcome.message), deadline)) {
    finish_connection(connection, deadline);
  }
}

void accept_loop(const std::shared_ptr<ControlServer::Shared>& shared, std::stop_token stop) {
  while (!stop.stop_requested()) {
    auto connection = accept_connection(shared->listener, accept_poll_interval);
    if (!connection) {
      std::this_thread::sleep_for(accept_error_pause);
      continue;
    }
    if (!connection->is_open()) continue;
    {
      const std::lock_guard lock(shared->mutex);
      if (shared->connections >= max_served_connections) {
        refuse_connection(std::move(*connection));
        continue;
      }
      ++shared->connections;
    }
    // The threads see the shared state without holding it: the server joins them before it goes.
    ControlServer::Shared* state = shared.get();
    const auto finished = [state] {
      const std::lock_guard lock(state->mutex);
      --state->connections;
    };
    const auto started = shared->serving.start([state, finished, connection = std::move(*connection)](std::stop_token) {
      serve(*state, connection);
      finished();
    });
    // No thread for this one: it is closed unanswered, and the next is accepted.
    if (!started) finished();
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
