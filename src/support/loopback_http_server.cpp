#include "loopback_http_server.h"

#include <fcntl.h>
#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

#include "utf8_decoder.h"

namespace pelmor::support {

struct LoopbackHttpServer::State {
  httplib::Server server;
  LoopbackHandler handler;
  LoopbackAnswer not_served;
  std::mutex mutex;
  std::condition_variable_any changed;
  bool answered = false;  // an answer ended the wait
  bool ended = false;     // the accept loop has returned
  std::thread serving;
};

namespace {

using namespace std::chrono_literals;

// No request here needs a body: one with a longer body is not served.
constexpr std::size_t longest_body = std::size_t{16} * 1024;

LoopbackRequest request_record(const httplib::Request& request) {
  // The library adds the peer's and its own address to the headers it read; they are plain text.
  LoopbackRequest record{
      .method = request.method, .target = request.target, .headers = {}, .peer = request.remote_addr};
  for (const auto& [name, value] : request.headers) record.headers.emplace_back(name, value);
  return record;
}

void write_answer(const LoopbackAnswer& answer, httplib::Response& response) {
  response.status = answer.status;
  response.headers.clear();
  for (const auto& [name, value] : answer.headers) response.set_header(name, value);
  response.body = answer.body;
}

// No route is registered, so every request comes here as the library's error: its 404 for a request
// it read whole and found no route for, its 400, 413 or 414 for one it could not read. Runs on the
// one serving thread, so no two requests are judged at once.
void answer_request(LoopbackHttpServer::State& state, const httplib::Request& request, httplib::Response& response) {
  bool already_answered = false;
  {
    const std::lock_guard lock(state.mutex);
    already_answered = state.answered;
  }
  if (already_answered || response.status != 404) return write_answer(state.not_served, response);
  const LoopbackAnswer given = state.handler(request_record(request));
  write_answer(given, response);
  if (!given.ends_wait) return;
  {
    const std::lock_guard lock(state.mutex);
    state.answered = true;
  }
  state.changed.notify_all();
}

}  // namespace

bool head_is_utf8(const LoopbackRequest& request) {
  if (!is_valid_utf8(request.target)) return false;
  for (const auto& [name, value] : request.headers) {
    if (!is_valid_utf8(name) || !is_valid_utf8(value)) return false;
  }
  return true;
}

LoopbackHttpServer::LoopbackHttpServer(std::unique_ptr<State> state, std::uint16_t port)
    : state_(std::move(state)), port_(port) {}

std::expected<std::unique_ptr<LoopbackHttpServer>, std::string> LoopbackHttpServer::start(
    LoopbackHandler handler, LoopbackAnswer not_served, std::chrono::milliseconds io_timeout) {
  auto state = std::make_unique<State>();
  state->handler = std::move(handler);
  state->not_served = std::move(not_served);
  State* shared = state.get();
  httplib::Server& server = state->server;
  // One connection at a time, one request on each, every answer closing its connection.
  server.new_task_queue = [] { return new httplib::ThreadPool(1); };
  server.set_keep_alive_max_count(1);
  server.set_keep_alive_timeout(std::max<std::time_t>(1, std::chrono::ceil<std::chrono::seconds>(io_timeout).count()));
  server.set_read_timeout(io_timeout);
  server.set_write_timeout(io_timeout);
  server.set_payload_max_length(longest_body);
  // In place of the library's options, which let another socket share the port and take its
  // connections: the listener only stays out of the programs the instance starts.
  server.set_socket_options([](int listener) { ::fcntl(listener, F_SETFD, FD_CLOEXEC); });
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([shared](const httplib::Request& request, httplib::Response& response) {
        answer_request(*shared, request, response);
        return httplib::Server::HandlerResponse::Handled;
      }));
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return std::unexpected(std::string("cannot listen on 127.0.0.1"));
  try {
    state->serving = std::thread([shared] {
      shared->server.listen_after_bind();
      {
        const std::lock_guard lock(shared->mutex);
        shared->ended = true;
      }
      shared->changed.notify_all();
    });
  } catch (const std::system_error& failure) {
    return std::unexpected(std::string(failure.what()));
  }
  return std::unique_ptr<LoopbackHttpServer>(
      new LoopbackHttpServer(std::move(state), static_cast<std::uint16_t>(port)));
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // The library's stop does nothing before its accept loop runs, so it is asked again until the loop
  // has ended; the loop returns once the connection in hand is served.
  std::unique_lock lock(state_->mutex);
  while (!state_->ended) {
    lock.unlock();
    state_->server.stop();
    lock.lock();
    state_->changed.wait_for(lock, 10ms, [this] { return state_->ended; });
  }
  lock.unlock();
  state_->serving.join();
}

LoopbackWaitEnd LoopbackHttpServer::wait(std::chrono::steady_clock::time_point deadline, std::stop_token stop) {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait_until(lock, stop, deadline, [this] { return state_->answered || state_->ended; });
  if (state_->answered) return LoopbackWaitEnd::answered;
  if (state_->ended) return LoopbackWaitEnd::failed;
  return std::chrono::steady_clock::now() >= deadline ? LoopbackWaitEnd::limit : LoopbackWaitEnd::stopped;
}

}  // namespace pelmor::support
