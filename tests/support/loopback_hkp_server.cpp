/*
 * Answers key lookups from an httplib server that runs on its own thread. The constructor stores
 * the key, registers the handler and binds the port before it starts that thread, so port() is
 * valid once construction ends. The handler writes the list of searches and searches() reads it
 * from the test's thread, both under the mutex.
 */
#include "loopback_hkp_server.h"

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace pelmor::test {

struct LoopbackHkpServer::State {
  std::string armoured_key;
  httplib::Server server;
  std::thread listener;
  int port = 0;
  mutable std::mutex mutex;
  std::vector<std::string> searches;
};

LoopbackHkpServer::LoopbackHkpServer(std::string armoured_key) : state_(std::make_unique<State>()) {
  state_->armoured_key = std::move(armoured_key);
  state_->server.Get("/pks/lookup",
                     [state = state_.get()](const httplib::Request& request, httplib::Response& response) {
                       {
                         std::lock_guard lock(state->mutex);
                         state->searches.push_back(request.get_param_value("search"));
                       }
                       if (request.get_param_value("op") != "get") {
                         response.status = 501;
                         return;
                       }
                       response.set_content(state->armoured_key, "application/pgp-keys");
                     });
  state_->port = state_->server.bind_to_any_port("127.0.0.1");
  state_->listener = std::thread([state = state_.get()] { state->server.listen_after_bind(); });
}

LoopbackHkpServer::~LoopbackHkpServer() {
  // A stop before the listener runs would be lost, and the listener would wait for ever.
  while (!state_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  state_->server.stop();
  state_->listener.join();
}

int LoopbackHkpServer::port() const { return state_->port; }

std::vector<std::string> LoopbackHkpServer::searches() const {
  std::lock_guard lock(state_->mutex);
  return state_->searches;
}

}  // namespace pelmor::test
