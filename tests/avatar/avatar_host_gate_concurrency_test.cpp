// Runs under ThreadSanitizer as well as in the normal test build.

#include "avatar/avatar_host_gate.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "loopback_https_server.h"

namespace pelmor::avatar {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::LoopbackServer;
using test::StallingServer;

// A loopback port nobody listens on: connecting there is refused.
int refused_port() {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  EXPECT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), length), 0);
  EXPECT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(probe);
  return ntohs(address.sin_port);
}

// A clock the test moves on by hand.
struct TestClock {
  std::mutex mutex;
  Clock::time_point now = Clock::now();
  void advance(Clock::duration by) {
    const std::lock_guard lock(mutex);
    now += by;
  }
  AvatarHostGateOptions options(std::size_t per_host = 2) {
    return {.requests_per_host = per_host, .back_off = std::chrono::minutes(5), .now = [this] {
              const std::lock_guard lock(mutex);
              return now;
            }};
  }
};

// A server that answers is waited for as long as a loaded machine needs; a silent one, only
// as long as each request to it says (`silent_wait`): it never answers, so its time-out ends it.
const support::HttpClient client({.timeout = 30s, .no_proxy = true});
constexpr auto silent_wait = 300ms;

TEST(AvatarHostGate, ASilentOrRefusingServerRestsForTheBackOffAndABadAnswerDoesNot) {
  StallingServer silent;
  LoopbackServer missing(LoopbackServer::Security::plain);  // answers 404 to everything
  const struct {
    std::string server;
    std::string url;
    bool rests;
    std::optional<std::chrono::milliseconds> wait{};
  } cases[] = {
      {"silent", silent.url("/api/v1/users/ada"), true, silent_wait},
      {"refusing", "http://127.0.0.1:" + std::to_string(refused_port()) + "/api/v1/users/ada", true},
      {"answering 404", missing.url("/api/v1/users/ada"), false},
  };
  for (const auto& c : cases) {
    TestClock clock;
    AvatarHostGate gate(clock.options());
    (void)gate.send(client, {.url = c.url, .timeout = c.wait});
    EXPECT_EQ(gate.resting("127.0.0.1"), c.rests) << c.server;
    clock.advance(std::chrono::minutes(5) - 1s);
    EXPECT_EQ(gate.resting("127.0.0.1"), c.rests) << c.server << ", just before the back-off ends";
    clock.advance(1s);
    EXPECT_FALSE(gate.resting("127.0.0.1")) << c.server << ", once the back-off ended";
  }
}

TEST(AvatarHostGate, RequestsToARestingServerFailAtOnceWithoutReachingItUntilTheBackOffEnds) {
  StallingServer silent;
  TestClock clock;
  AvatarHostGate gate(clock.options());
  ASSERT_FALSE(gate.send(client, {.url = silent.url("/first"), .timeout = silent_wait}));
  ASSERT_EQ(silent.connections_made(), 1u);

  for (int i = 0; i < 20; ++i) {
    const auto answer = gate.send(client, {.url = silent.url("/again"), .timeout = silent_wait});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), host_resting_text);
  }
  EXPECT_EQ(silent.connections_made(), 1u) << "a request reached the resting server";

  clock.advance(std::chrono::minutes(5));
  (void)gate.send(client, {.url = silent.url("/after"), .timeout = silent_wait});
  EXPECT_EQ(silent.connections_made(), 2u) << "the back-off ended, yet nothing was asked";
}

TEST(AvatarHostGate, ForgettingTheFailuresLetsTheNextRequestOut) {
  StallingServer silent;
  TestClock clock;
  AvatarHostGate gate(clock.options());
  (void)gate.send(client, {.url = silent.url("/first"), .timeout = silent_wait});
  ASSERT_TRUE(gate.resting("127.0.0.1"));
  gate.forget_failures();
  EXPECT_FALSE(gate.resting("127.0.0.1"));
  (void)gate.send(client, {.url = silent.url("/second"), .timeout = silent_wait});
  EXPECT_EQ(silent.connections_made(), 2u);
}

TEST(AvatarHostGate, ASilentServerHoldsOnlyItsShareAndItsWaitersGiveUpWithTheFirstTimeOut) {
  StallingServer silent;
  LoopbackServer other(LoopbackServer::Security::plain);
  other.server().Get(
      "/ok", [](const httplib::Request&, httplib::Response& response) { response.set_content("fine", "text/plain"); });
  TestClock clock;
  AvatarHostGate gate(clock.options(2));
  // Long enough that the other server's answer comes while the silent one still holds its share,
  // on a loaded machine too.
  const support::HttpClient patient({.timeout = 20s, .no_proxy = true});
  std::vector<std::future<bool>> look_ups;
  for (int i = 0; i < 12; ++i) {
    look_ups.push_back(std::async(std::launch::async, [&gate, &silent, &patient, i] {
      return gate.send(patient, {.url = silent.url("/" + std::to_string(i))}).has_value();
    }));
  }
  ASSERT_TRUE(silent.wait_for_requests(2, 30s));
  // Another server is not held up by the silent one's queue. Its host is the same address, so a
  // name of its own stands for it here.
  const support::HttpClient elsewhere(
      {.timeout = 30s,
       .no_proxy = true,
       .connect_to = {"other.test:" + std::to_string(other.port()) + ":127.0.0.1:" + std::to_string(other.port())}});
  const auto answer = gate.send(elsewhere, {.url = "http://other.test:" + std::to_string(other.port()) + "/ok"});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->status, 200);
  for (auto& look_up : look_ups) {
    EXPECT_EQ(look_up.wait_for(0s), std::future_status::timeout) << "answered only once the silent server gave up";
  }

  for (auto& look_up : look_ups) {
    ASSERT_EQ(look_up.wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(look_up.get());
  }
  EXPECT_EQ(silent.connections_made(), 2u) << "more than the server's share reached it";
}

}  // namespace
}  // namespace pelmor::avatar
