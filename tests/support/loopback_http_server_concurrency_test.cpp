// The loopback HTTP server's thread and its wait, with real peers: raw sockets for what a client
// library would not send, and cpp-httplib's client for ordinary requests from several threads.
#include "loopback_http_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "loopback_socket.h"

namespace pelmor::support {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const LoopbackAnswer not_served{.status = 404, .headers = {{"X-Not", "served"}}, .body = {}, .ends_wait = false};

bool never_whole(std::string_view) { return false; }

std::unique_ptr<LoopbackHttpServer> serve(LoopbackHandler handler) {
  auto server = LoopbackHttpServer::start(std::move(handler), not_served, 300ms);
  EXPECT_TRUE(server) << server.error();
  return server ? std::move(*server) : nullptr;
}

// Dropped at once, before its accept loop may even have begun: the value still stops it and joins
// its thread, and the port is closed.
TEST(LoopbackHttpServer, GoesAtOnceWhenDroppedRightAfterItStarts) {
  for (int i = 0; i < 50; ++i) {
    auto server = serve([](const LoopbackRequest&) { return LoopbackAnswer{}; });
    ASSERT_TRUE(server);
    const std::uint16_t port = server->port();
    server.reset();
    EXPECT_FALSE(connect_loopback(port, 500ms)) << i;
  }
}

TEST(LoopbackHttpServer, TheWaitEndsAtItsDeadlineOrAStopAndTheServerStillAnswers) {
  auto server = serve([](const LoopbackRequest&) { return LoopbackAnswer{.status = 204}; });
  ASSERT_TRUE(server);
  EXPECT_EQ(server->wait(Clock::now() + 100ms, {}), LoopbackWaitEnd::limit);
  std::stop_source stop;
  auto stopped = std::async(std::launch::async, [&] { return server->wait(Clock::now() + 60s, stop.get_token()); });
  std::this_thread::sleep_for(50ms);
  stop.request_stop();
  EXPECT_EQ(stopped.get(), LoopbackWaitEnd::stopped);
  httplib::Client client("127.0.0.1", server->port());
  const auto reply = client.Get("/after");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 204);
}

// Many peers at once: the handler sees one request at a time, exactly one answer ends the wait,
// and every request after it gets the answer for what is not served.
TEST(LoopbackHttpServer, OneAnswerEndsTheWaitWhilePeersAskFromSeveralThreads) {
  std::atomic<int> inside = 0;
  std::atomic<int> most_inside = 0;
  int handled = 0;  // the handler's own, unguarded: it is never entered twice at once
  auto server = serve([&](const LoopbackRequest& request) {
    const int now = ++inside;
    most_inside = std::max(most_inside.load(), now);
    ++handled;
    --inside;
    return LoopbackAnswer{.status = 200, .headers = {}, .body = request.target, .ends_wait = request.target == "/5"};
  });
  ASSERT_TRUE(server);
  const std::uint16_t port = server->port();
  std::vector<std::future<int>> peers;
  for (int i = 0; i < 12; ++i) {
    peers.push_back(std::async(std::launch::async, [port, i] {
      httplib::Client client("127.0.0.1", port);
      const auto reply = client.Get("/" + std::to_string(i));
      return reply ? reply->status : -1;
    }));
  }
  EXPECT_EQ(server->wait(Clock::now() + 60s, {}), LoopbackWaitEnd::answered);
  int answered = 0;
  for (auto& peer : peers) {
    const int status = peer.get();
    EXPECT_TRUE(status == 200 || status == 404) << status;
    answered += status == 200 ? 1 : 0;
  }
  EXPECT_EQ(most_inside, 1);
  EXPECT_GE(answered, 1);
  EXPECT_EQ(answered, handled);
  httplib::Client late("127.0.0.1", port);
  const auto reply = late.Get("/5");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 404);
  EXPECT_EQ(reply->get_header_value("X-Not"), "served");
}

// The library answers what it cannot read itself; here that is the owner's answer for what is not
// served. A request split across writes is read whole.
TEST(LoopbackHttpServer, WhatTheLibraryCannotReadGetsTheAnswerForWhatIsNotServed) {
  auto server = serve([](const LoopbackRequest& request) {
    return LoopbackAnswer{.status = 200, .headers = {{"X-Method", request.method}}, .body = request.target};
  });
  ASSERT_TRUE(server);
  const auto ask = [&](const std::vector<std::string>& pieces) {
    auto connection = connect_loopback(server->port(), 2s);
    if (!connection) return std::string("connect failed");
    for (const auto& piece : pieces) {
      if (!send_all(*connection, piece, Clock::now() + 2s)) return std::string("send failed");
      std::this_thread::sleep_for(50ms);
    }
    return receive_message(*connection, 1 << 20, Clock::now() + 10s, never_whole).bytes;
  };
  const std::string refused =
      "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\nX-Not: served\r\n\r\n";
  const std::vector<std::vector<std::string>> unreadable = {
      {"GET /a\r\n\r\n"},
      {"GET /a HTTP/1.1 more\r\n\r\n"},
      {"GET /a HTTP/3\r\n\r\n"},
      {"BREW /a HTTP/1.1\r\n\r\n"},
      {"GET /" + std::string(16'400, 'a') + " HTTP/1.1\r\n\r\n"},
      {"GET /a HTTP/1.1\r\nX: " + std::string(16'400, 'x') + "\r\n\r\n"},
      {"GET /a HTTP/1.1\r\nHost: x\r\n"},  // stalls before its empty line
      {"POST /a HTTP/1.1\r\nContent-Length: 20000\r\n\r\n" + std::string(20'000, 'b')},
  };
  for (const auto& pieces : unreadable) EXPECT_EQ(ask(pieces), refused) << pieces[0].substr(0, 40);
  EXPECT_EQ(ask({"GET /a?b", "=c HTTP/1.1\r\nHo", "st: x\r\n\r\n"}),
            "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 6\r\nContent-Type: text/plain\r\n"
            "X-Method: GET\r\n\r\n/a?b=c");
}

// A peer that holds its connection open and says nothing: the server closes it unanswered, and a
// server dropped meanwhile still goes.
TEST(LoopbackHttpServer, GoesWhileAPeerHoldsAConnectionOpen) {
  auto server = serve([](const LoopbackRequest&) { return LoopbackAnswer{.status = 200}; });
  ASSERT_TRUE(server);
  const std::uint16_t port = server->port();
  auto idle = connect_loopback(port, 2s);
  ASSERT_TRUE(idle);
  std::this_thread::sleep_for(50ms);
  server.reset();
  const auto said = receive_message(*idle, 1024, Clock::now() + 30s, never_whole);
  EXPECT_EQ(said.bytes, "");
  EXPECT_EQ(said.error, "");  // closed by the server, not timed out here
  EXPECT_FALSE(connect_loopback(port, 500ms));
}

}  // namespace
}  // namespace pelmor::support
