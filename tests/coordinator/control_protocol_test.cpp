// The control protocol over real loopback sockets: the server against hand-written requests, the
// client against a peer that answers exactly what a test scripts, and the two together.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "coordinator/control_client.h"
#include "coordinator/control_server.h"
#include "coordinator_fixture.h"
#include "support/json_record.h"

namespace pelmor::coordinator {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

const std::string token(64, 'a');

std::string raw_request(const std::string& header_lines, const std::string& body) {
  return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + header_lines +
         "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

std::string token_line(const std::string& value = token) { return "X-Instance-Token: " + value + "\r\n"; }

// The status line and body of a reply, as "403 {...}".
std::string status_and_body(const std::string& reply) {
  if (reply.size() < 12) return "no reply: " + reply;
  const auto parts = split_message(reply);
  return reply.substr(9, 3) + " " + std::string(parts.body);
}

class ControlServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto listener = bind_loopback();
    ASSERT_TRUE(listener);
    ASSERT_TRUE(make_non_blocking(*listener));
    port = *local_port(*listener);
    auto started = ControlServer::start(std::move(*listener), token, [this](const CoordinatorCommand& command) {
      const std::lock_guard lock(mutex);
      received.push_back(support::write_json(command));
      if (std::holds_alternative<FocusWindow>(command.value)) throw std::runtime_error("boom");
      return CommandOutcome{200, "done"};
    });
    ASSERT_TRUE(started);
    server = std::move(*started);
  }

  std::vector<std::string> commands() {
    const std::lock_guard lock(mutex);
    return received;
  }

  std::uint16_t port = 0;
  std::mutex mutex;
  std::vector<std::string> received;
  std::unique_ptr<ControlServer> server;  // last: it goes first, while what its handler uses is there
};

TEST_F(ControlServerTest, ActsOnlyOnRequestsThatCarryItsTokenUnderTheHeadersNameInAnyCase) {
  const std::string ping = R"({"kind":"ping"})";
  const std::string wrong_last = std::string(63, 'a') + "b";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {token_line(), "200"},
      {"x-instance-token: " + token + "\r\n", "200"},
      {"X-INSTANCE-TOKEN:\t " + token + "  \r\n", "200"},
      {"Other: 1\r\n" + token_line(), "200"},
      {token_line(wrong_last), "403"},
      {token_line(std::string(64, 'A')), "403"},
      {token_line(token + "a"), "403"},
      {token_line(""), "403"},
      {"X-Instance-Tokens: " + token + "\r\n", "403"},
      {"", "403"},
  };
  int accepted = 0;
  for (const auto& [header, status] : cases) {
    const std::string reply = test::exchange_raw(port, {raw_request(header, ping)});
    EXPECT_EQ(reply.substr(9, 3), status) << header;
    if (status == "200") {
      ++accepted;
      EXPECT_EQ(status_and_body(reply), R"(200 {"ok":true,"message":"done"})");
    } else {
      EXPECT_EQ(status_and_body(reply), R"(403 {"ok":false,"message":"invalid instance token"})");
    }
  }
  EXPECT_EQ(commands().size(), static_cast<std::size_t>(accepted));
  // A refused request never reaches the instance, whatever it asks.
  test::exchange_raw(port, {raw_request(token_line(wrong_last), R"({"kind":"openRepo","data":{"path":"/r"}})")});
  EXPECT_EQ(commands().size(), static_cast<std::size_t>(accepted));
}

TEST_F(ControlServerTest, ReadsARequestWholeThatArrivesInPieces) {
  const std::string request = raw_request(token_line(), R"({"kind":"openRepo","data":{"path":"/a b"}})");
  const std::size_t in_body = request.size() - 10;
  // The connection stays open: the server knows the request is whole by its length alone (one
  // that waited for more would meet its idle limit, and close the connection unanswered).
  const std::string reply =
      test::exchange_raw(port, {request.substr(0, 20), request.substr(20, in_body - 20), request.substr(in_body)},
                         {.pause = 150ms, .half_close = false});
  EXPECT_EQ(status_and_body(reply), R"(200 {"ok":true,"message":"done"})");
  EXPECT_EQ(commands(), std::vector<std::string>{R"({"kind":"openRepo","data":{"path":"/a b"}})"});
}

TEST_F(ControlServerTest, RefusesWhatIsNoCommandAsBadJson) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"POST / HTTP/1.1\r\n" + token_line() + R"({"kind":"ping"})", "Bad JSON: "},
      {raw_request(token_line(), R"({"kind":"teleport"})"), "Bad JSON: unknown variant `teleport`"},
      {raw_request(token_line(), R"({"kind":"openRepo"})"), "Bad JSON: missing field `data` at line 1 column 19"},
      {raw_request(token_line(), "{\"kind\":\n\"ping\""),
       "Bad JSON: [json.exception.parse_error.101] parse error at line 2"},
      // Longer than a request may be: cut, and so no JSON.
      {raw_request(token_line(), R"({"kind":"openRepo","data":{"path":")" + std::string(9000, 'p') + "\"}}"),
       "Bad JSON: "},
  };
  for (const auto& [request, message] : cases) {
    const std::string reply = test::exchange_raw(port, {request});
    EXPECT_EQ(reply.substr(0, 24), "HTTP/1.1 400 Bad Request") << request.substr(0, 80);
    const auto parsed = nlohmann::json::parse(split_message(reply).body);
    EXPECT_EQ(parsed["ok"], false);
    EXPECT_TRUE(parsed["message"].get<std::string>().starts_with(message)) << parsed["message"];
  }
  EXPECT_TRUE(commands().empty());

  // A body with white space around it is the command.
  const std::string spaced = test::exchange_raw(port, {raw_request(token_line(), " \r\n{\"kind\":\"ping\"}\n\t ")});
  EXPECT_EQ(status_and_body(spaced), R"(200 {"ok":true,"message":"done"})");
}

TEST_F(ControlServerTest, AnswersOnceWhenTheInstanceFailsToAct) {
  const std::string reply =
      test::exchange_raw(port, {raw_request(token_line(), R"({"kind":"focusWindow","data":{"label":"about"}})")});
  EXPECT_EQ(reply.substr(0, 34), "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(split_message(reply).body, R"({"ok":false,"message":"Coordinator command failed: boom"})");
}

TEST_F(ControlServerTest, AnIdleConnectionIsClosedUnansweredWithoutHoldingUpOthers) {
  auto idle = connect_loopback(port, 2s);
  ASSERT_TRUE(idle);
  const auto opened = SteadyClock::now();
  // Served meanwhile.
  EXPECT_EQ(status_and_body(test::exchange_raw(port, {raw_request(token_line(), R"({"kind":"ping"})")})),
            R"(200 {"ok":true,"message":"done"})");
  const auto said = receive_message(*idle, 1024, SteadyClock::now() + 30s, message_complete);
  const auto waited = SteadyClock::now() - opened;
  EXPECT_EQ(said.bytes, "");
  EXPECT_EQ(said.error, "");  // closed by the server, not timed out here
  EXPECT_GE(waited, 1500ms);
}

TEST(ControlClient, WritesItsRequestExactlyAndReadsTheReplyAsTheStatusAndRecordSay) {
  struct Case {
    std::string reply;
    std::string outcome;  // "ok" or the error
  };
  const auto reply = [](std::string status, std::string body) {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  };
  const std::vector<Case> cases = {
      {reply("200 OK", R"({"ok":true,"message":"pong"})"), "ok"},
      {reply("200 OK", "not json"), "ok"},
      {reply("200 OK", R"({"ok":true})"), "ok"},
      {"HTTP/1.1 200", "ok"},
      {reply("200 OK", R"({"ok":false,"message":"no"})"), "no"},
      {reply("500 Internal Server Error", R"({"ok":false,"message":"clone window not found"})"),
       "clone window not found"},
      {reply("500 Internal Server Error", R"({"ok":false,"message":""})"), "Coordinator command failed"},
      {reply("403 Forbidden", R"({"ok":true,"message":"x"})"), "x"},
      {reply("500 Internal Server Error", "<html>"), "Coordinator command failed"},
      {"HTTP/1.1 20", "Coordinator command failed"},
      {"", "Coordinator command failed"},
  };
  for (const auto& c : cases) {
    test::RawPeer peer;
    auto request = peer.answer_once(c.reply);
    const auto sent = send_command(peer.port(), "t0k", {OpenRepo{"/r"}});
    EXPECT_EQ(sent ? "ok" : sent.error(), c.outcome) << c.reply;
    const std::string body = R"({"kind":"openRepo","data":{"path":"/r"}})";
    EXPECT_EQ(request.get(), "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(peer.port()) +
                                 "\r\nX-Instance-Token: t0k\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  }
}

TEST(ControlClient, FailsWithTheSystemsTextWhenNobodyAnswers) {
  // Nothing listens on a port whose listener has been closed.
  std::uint16_t closed_port = 0;
  {
    test::RawPeer gone;
    closed_port = gone.port();
  }
  const auto refused = send_command(closed_port, token, {Ping{}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Connection refused");

  // A peer that takes the connection and never says a word.
  test::RawPeer silent;
  const auto asked_at = SteadyClock::now();
  const auto unanswered = send_command(silent.port(), token, {Ping{}});
  const auto waited = SteadyClock::now() - asked_at;
  ASSERT_FALSE(unanswered);
  EXPECT_EQ(unanswered.error(), "Resource temporarily unavailable");
  EXPECT_GE(waited, 1900ms);
  EXPECT_LT(waited, 30s) << "the client has no time limit of its own";
}

TEST_F(ControlServerTest, TheClientIsObeyedWithTheTokenAndToldWhyWithout) {
  EXPECT_TRUE(send_command(port, token, {InitialiseRepo{"/new"}}));
  EXPECT_EQ(commands(), std::vector<std::string>{R"({"kind":"initialiseRepo","data":{"path":"/new"}})"});
  const auto refused = send_command(port, std::string(64, 'b'), {Ping{}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "invalid instance token");
  EXPECT_EQ(commands().size(), 1u);
}

// A server of our own whose handler the test gives.
struct LimitedServer {
  explicit LimitedServer(CommandHandler handler) {
    auto listener = bind_loopback();
    EXPECT_TRUE(listener && make_non_blocking(*listener));
    port = *local_port(*listener);
    auto started = ControlServer::start(std::move(*listener), token, std::move(handler));
    EXPECT_TRUE(started);
    server = std::move(*started);
  }
  std::uint16_t port = 0;
  std::unique_ptr<ControlServer> server;
};

TEST(ControlServerLimits, ServesAFewAtOnceTurnsOneMoreAwayUnreadAndTheSenderGetsInWhenASlotFrees) {
  std::latch all_busy(max_served_connections);
  std::latch release(1);
  std::atomic<int> acted = 0;
  LimitedServer limited([&](const CoordinatorCommand& command) {
    if (std::holds_alternative<OpenRepo>(command.value)) {
      all_busy.count_down();
      release.wait();
    }
    ++acted;
    return CommandOutcome{200, "done"};
  });
  const std::string open = raw_request(token_line(), R"({"kind":"openRepo","data":{"path":"/r"}})");
  std::vector<std::future<std::string>> busy;
  for (int i = 0; i < max_served_connections; ++i) {
    busy.push_back(std::async(std::launch::async, [&] { return test::exchange_raw(limited.port, {open}); }));
  }
  all_busy.wait();

  // Every slot is held by a command still being acted on: one more is reset, not read. The reset
  // may reach the sender while it connects, writes or reads.
  const auto reply_or_error = [&]() -> std::string {
    auto extra = connect_loopback(limited.port, 2s);
    if (!extra) return extra.error();
    if (auto sent = send_all(*extra, raw_request(token_line(), R"({"kind":"ping"})"), SteadyClock::now() + 2s); !sent) {
      return sent.error();
    }
    const auto said = receive_message(*extra, 1024, SteadyClock::now() + 10s, message_complete);
    return said.bytes.empty() ? said.error : said.bytes;
  };
  EXPECT_THAT(reply_or_error(), testing::AnyOf("Connection reset by peer", "Broken pipe"));
  EXPECT_EQ(acted, 0);

  auto forwarded = std::async(std::launch::async, [&] { return send_command(limited.port, token, {Ping{}}); });
  release.count_down();
  for (auto& reply : busy) EXPECT_EQ(status_and_body(reply.get()), R"(200 {"ok":true,"message":"done"})");
  const auto sent = forwarded.get();
  EXPECT_TRUE(sent) << sent.error();
  EXPECT_EQ(acted, max_served_connections + 1);
}

TEST(ControlServerLimits, AForwardSucceedsDuringAFloodOfIdleConnections) {
  std::atomic<int> pings = 0;
  LimitedServer limited([&](const CoordinatorCommand& command) {
    if (std::holds_alternative<Ping>(command.value)) ++pings;
    return CommandOutcome{200, "done"};
  });
  // Those beyond the first few are reset at once, some of them before they are even connected.
  std::vector<Socket> flood;
  for (int i = 0; i < 1000; ++i) {
    if (auto idle = connect_loopback(limited.port, 2s)) flood.push_back(std::move(*idle));
  }
  EXPECT_GE(flood.size(), static_cast<std::size_t>(max_served_connections));
  const auto sent = send_command(limited.port, token, {Ping{}});
  EXPECT_TRUE(sent) << sent.error();
  EXPECT_EQ(pings, 1);
}

// Connections without the token, opened again as soon as the server drops them: most send
// nothing at all, some send a whole request with a wrong token. Every ping that carries the token is
// answered all the same.
TEST(ControlServerLimits, AuthorisedPingsGetTheirTurnWhileUnauthenticatedConnectionsFlood) {
  std::atomic<int> pings = 0;
  LimitedServer limited([&](const CoordinatorCommand& command) {
    if (std::holds_alternative<Ping>(command.value)) ++pings;
    return CommandOutcome{200, "done"};
  });
  std::atomic<bool> stop = false;
  std::atomic<int> reopened = 0;
  std::vector<std::jthread> flood;
  for (int i = 0; i < 64; ++i) {
    const bool sends_wrong_token = i % 4 == 0;
    flood.emplace_back([&, sends_wrong_token] {
      const std::string forged = raw_request(token_line(std::string(64, 'b')), R"({"kind":"ping"})");
      while (!stop) {
        auto idle = connect_loopback(limited.port, 2s);
        if (!idle) continue;
        if (sends_wrong_token) (void)send_all(*idle, forged, SteadyClock::now() + 2s);
        // Held until the server drops it (or answers the forged one), then opened again.
        (void)receive_message(*idle, 1024, SteadyClock::now() + 5s, message_complete);
        ++reopened;
      }
    });
  }
  // The flood is under way: the server has dropped and seen re-opened many of its connections.
  for (int waited = 0; reopened < 200 && waited < 300; ++waited) std::this_thread::sleep_for(100ms);
  EXPECT_GE(reopened, 200);
  for (int i = 0; i < 20; ++i) {
    const auto sent = send_command(limited.port, token, {Ping{}});
    EXPECT_TRUE(sent) << i << ": " << sent.error();
  }
  stop = true;
  flood.clear();
  EXPECT_EQ(pings, 20);
}

}  // namespace
}  // namespace pelmor::coordinator
