// The sign-in callback listener over real loopback sockets: a browser stand-in connects, writes a
// request head (sometimes in pieces, sometimes not at all) and reads what the listener answers.
#include "ai/chatgpt/callback_listener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "http_answer_form.h"
#include "support/loopback_socket.h"

namespace pelmor::ai::chatgpt {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view the_state = "state-of-attempt";
constexpr std::string_view the_message = "You may close this page.";
constexpr std::string_view not_found_bytes = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
// Answers are compared with their header lines in name order: the order is the server's own.
const std::string not_found = test::with_sorted_header_lines(not_found_bytes);

const CallbackWaits fast_waits{.limit = 20s, .io_timeout = 300ms};

bool whole_answer(std::string_view) { return false; }

// What the listener answered on `connection`, read until it closes.
std::string answer_on(const support::Socket& connection) {
  return test::with_sorted_header_lines(
      support::receive_message(connection, 1 << 20, Clock::now() + 5s, whole_answer).bytes);
}

// What the listener answered to `pieces` written one after another, as a browser writes them: its
// side of the connection stays open until the answer is read.
std::string exchange(std::uint16_t port, const std::vector<std::string>& pieces,
                     std::chrono::milliseconds between = 0ms) {
  auto connection = support::connect_loopback(port, 2s);
  if (!connection) return "connect failed";
  for (const auto& piece : pieces) {
    if (!support::send_all(*connection, piece, Clock::now() + 2s)) return "send failed";
    std::this_thread::sleep_for(between);
  }
  return answer_on(*connection);
}

std::string get(std::string_view target) { return "GET " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n\r\n"; }

struct Wait {
  std::uint16_t port = 0;
  std::future<std::expected<CallbackResult, AiError>> outcome;
  std::stop_source stop;
};

Wait start_wait(std::string client_id = std::string(placeholder_client_id),
                std::string message = std::string(the_message), CallbackWaits waits = fast_waits) {
  auto listener = CallbackListener::open(std::string(the_state), client_id, message, waits);
  EXPECT_TRUE(listener);
  Wait wait;
  wait.port = listener->port();
  wait.outcome = std::async(
      std::launch::async,
      [listener = std::move(*listener), token = wait.stop.get_token()]() mutable { return listener.wait(token); });
  return wait;
}

std::string expected_answer(std::string_view status, std::string_view message) {
  return test::with_sorted_header_lines("HTTP/1.1 " + std::string(status) +
                                        "\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\n"
                                        "Content-Security-Policy: default-src 'none'\r\nContent-Length: " +
                                        std::to_string(message.size()) + "\r\nConnection: close\r\n\r\n" +
                                        std::string(message));
}

TEST(CallbackListener, OtherRequestsGetTheFixedNotFoundAndTheWaitGoesOn) {
  auto wait = start_wait();
  ASSERT_EQ(not_found_bytes.size(), 64u);
  EXPECT_EQ(exchange(wait.port, {get("/favicon.ico")}), not_found);
  EXPECT_EQ(exchange(wait.port, {"POST /auth/callback?state=state-of-attempt HTTP/1.1\r\n\r\n"}), not_found);
  EXPECT_EQ(exchange(wait.port, {"get /auth/callback?state=state-of-attempt HTTP/1.1\r\n\r\n"}), not_found);
  EXPECT_EQ(exchange(wait.port, {get("/auth/callback")}), not_found);
  EXPECT_EQ(exchange(wait.port, {get("/auth/callbackx?state=1")}), not_found);
  EXPECT_EQ(exchange(wait.port, {"GET /auth/callback?state=1\r\n\r\n"}), not_found);  // no version
  EXPECT_EQ(exchange(wait.port, {"GET /auth/callback?s\xff HTTP/1.1\r\n\r\n"}), not_found);
  // A request line longer than the server reads.
  EXPECT_EQ(exchange(wait.port, {get("/auth/callback?state=state-of-attempt&pad=" + std::string(16'400, 'p'))}),
            not_found);

  // A head in two writes is read up to its empty line.
  const std::string callback = get("/auth/callback?state=state-of-attempt&code=the-code&client_id=issued-id");
  EXPECT_EQ(exchange(wait.port, {callback.substr(0, 20), callback.substr(20)}, 50ms),
            expected_answer("200 OK", the_message));
  const auto outcome = wait.outcome.get();
  ASSERT_TRUE(outcome) << outcome.error().code.text();
  EXPECT_EQ(outcome->code, "the-code");
  EXPECT_EQ(outcome->client_id, "issued-id");
  // The listener is closed once the wait ends.
  EXPECT_FALSE(support::connect_loopback(wait.port, 500ms));
}

TEST(CallbackListener, AnIdleConnectionIsJudgedOnWhatCameAfterTheReadTimeOut) {
  auto wait = start_wait();
  auto idle = support::connect_loopback(wait.port, 2s);
  ASSERT_TRUE(idle);
  const auto began = Clock::now();
  // The request line alone, then nothing: no empty line ever comes.
  ASSERT_TRUE(support::send_all(*idle, "GET /favicon.ico HTTP/1.1\r\n", Clock::now() + 1s));
  EXPECT_EQ(answer_on(*idle), not_found);
  EXPECT_GE(Clock::now() - began, fast_waits.io_timeout - 50ms);
  wait.stop.request_stop();
  EXPECT_EQ(wait.outcome.get().error().code, error_code::operation_cancelled);
}

struct CallbackCase {
  std::string name;
  std::string client_id_in_use;
  std::string query;
  std::optional<AiErrorCode> failure;  // none: accepted
  std::string code = "the-code";
  std::string client_id = "issued-id";
};

TEST(CallbackListener, TheCallbackIsJudgedAgainstTheAttempt) {
  const std::string placeholder(placeholder_client_id);
  const std::string long_code(4096, 'c');
  const std::vector<CallbackCase> cases = {
      {"accepted", placeholder, "state=state-of-attempt&code=the-code&client_id=issued-id", std::nullopt},
      {"decoded values", placeholder, "code=a%2Bb+c&state=state-of-attempt&client_id=id%20x&extra=1", std::nullopt,
       "a+b c", "id x"},
      {"denied", placeholder, "state=state-of-attempt&error=access_denied", error_code::chat_gpt_oauth_denied},
      {"another error", placeholder, "state=state-of-attempt&error=server_error", error_code::chat_gpt_oauth_failed},
      {"code twice", placeholder, "state=state-of-attempt&code=a&code=b&client_id=i",
       error_code::chat_gpt_invalid_callback},
      {"no code", placeholder, "state=state-of-attempt&client_id=i", error_code::chat_gpt_invalid_callback},
      {"longest code", placeholder, "state=state-of-attempt&client_id=issued-id&code=" + long_code, std::nullopt,
       long_code},
      {"code too long", placeholder, "state=state-of-attempt&client_id=i&code=" + long_code + "c",
       error_code::chat_gpt_invalid_callback},
      {"code with a tab", placeholder, "state=state-of-attempt&client_id=i&code=a%09b",
       error_code::chat_gpt_invalid_callback},
      {"code with a C1 control", placeholder, "state=state-of-attempt&client_id=i&code=a%C2%85b",
       error_code::chat_gpt_invalid_callback},
      {"placeholder without an issued id", placeholder, "state=state-of-attempt&code=c",
       error_code::chat_gpt_invalid_callback},
      {"placeholder given back", placeholder, "state=state-of-attempt&code=c&client_id=dynamic_agent_client",
       error_code::chat_gpt_invalid_callback},
      {"issued id too long", placeholder, "state=state-of-attempt&code=c&client_id=" + std::string(257, 'i'),
       error_code::chat_gpt_invalid_callback},
      {"stored id, none returned", "stored-id", "state=state-of-attempt&code=the-code", std::nullopt, "the-code",
       "stored-id"},
      {"stored id returned", "stored-id", "state=state-of-attempt&code=the-code&client_id=stored-id", std::nullopt,
       "the-code", "stored-id"},
      {"stored id, another returned", "stored-id", "state=state-of-attempt&code=c&client_id=other",
       error_code::chat_gpt_invalid_callback},
      // A browser never sends a fragment, and the server drops one before the target is judged.
      {"fragment", placeholder, "state=state-of-attempt&code=c&client_id=i#f", std::nullopt, "c", "i"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto wait = start_wait(c.client_id_in_use);
    const std::string answer = exchange(wait.port, {get("/auth/callback?" + c.query)});
    EXPECT_EQ(answer, expected_answer(c.failure ? "400 Bad Request" : "200 OK", the_message));
    const auto outcome = wait.outcome.get();
    if (c.failure) {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error().code, *c.failure);
      EXPECT_FALSE(outcome.error().detail);
    } else {
      ASSERT_TRUE(outcome) << outcome.error().code.text();
      EXPECT_EQ(outcome->code, c.code);
      EXPECT_EQ(outcome->client_id, c.client_id);
    }
  }
}

// Whoever reaches the port without the attempt's state (another local program, a page that
// guessed it) is refused and cannot end the sign-in: the real callback afterwards still succeeds.
TEST(CallbackListener, ACallbackWithoutTheAttemptsStateIsRefusedAndTheWaitGoesOn) {
  auto wait = start_wait();
  const std::string refusals[] = {
      "state=other&code=forged&client_id=issued-id",
      "code=forged&client_id=issued-id",
      "state=state-of-attempt&state=state-of-attempt&code=forged&client_id=i",
      "state=x&error=access_denied",
      "state=State-Of-Attempt&code=forged&client_id=i",
  };
  for (const auto& query : refusals) {
    EXPECT_EQ(exchange(wait.port, {get("/auth/callback?" + query)}), expected_answer("400 Bad Request", the_message))
        << query.substr(0, 80);
    EXPECT_EQ(wait.outcome.wait_for(0ms), std::future_status::timeout) << query.substr(0, 80);
  }
  EXPECT_EQ(exchange(wait.port, {get("/auth/callback?state=state-of-attempt&code=the-code&client_id=issued-id")}),
            expected_answer("200 OK", the_message));
  const auto outcome = wait.outcome.get();
  ASSERT_TRUE(outcome) << outcome.error().code.text();
  EXPECT_EQ(outcome->code, "the-code");
}

TEST(CallbackListener, TheAnswerCountsTheMessageInBytes) {
  const std::string message = "Anmeldung abgeschlossen – schließen Sie die Seite.";
  auto wait = start_wait(std::string(placeholder_client_id), message);
  const std::string answer = exchange(wait.port, {get("/auth/callback?state=state-of-attempt&code=c&client_id=i")});
  EXPECT_NE(answer.find("Content-Length: " + std::to_string(message.size()) + "\r\n"), std::string::npos);
  EXPECT_TRUE(answer.ends_with(message));
  EXPECT_TRUE(wait.outcome.get());
}

TEST(CallbackListener, AnIdleWaitEndsSoonAfterACancelOrAtItsLimit) {
  auto wait = start_wait();
  std::this_thread::sleep_for(100ms);
  wait.stop.request_stop();
  // A wait that went on to its limit would end with the time-out's code instead.
  EXPECT_EQ(wait.outcome.get().error().code, error_code::operation_cancelled);
  EXPECT_FALSE(support::connect_loopback(wait.port, 500ms));

  auto limited =
      start_wait(std::string(placeholder_client_id), std::string(the_message), {.limit = 150ms, .io_timeout = 300ms});
  EXPECT_EQ(limited.outcome.get().error().code, error_code::chat_gpt_oauth_timed_out);
}

// The callback decides once: a request that comes after it, even one that was already waiting its
// turn, gets the not-found answer or, once the listener has closed, none, and cannot change the
// outcome.
TEST(CallbackListener, ARequestAfterTheDecidingCallbackIsNotServed) {
  auto wait = start_wait();
  const std::string first = get("/auth/callback?state=state-of-attempt&code=first&client_id=issued-id");
  auto deciding = support::connect_loopback(wait.port, 2s);
  ASSERT_TRUE(deciding);
  ASSERT_TRUE(support::send_all(*deciding, first.substr(0, 20), Clock::now() + 1s));
  // Queued behind the connection being read.
  auto later = support::connect_loopback(wait.port, 2s);
  ASSERT_TRUE(later);
  ASSERT_TRUE(support::send_all(*later, get("/auth/callback?state=state-of-attempt&code=second&client_id=issued-id"),
                                Clock::now() + 1s));
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(support::send_all(*deciding, first.substr(20), Clock::now() + 1s));

  EXPECT_EQ(answer_on(*deciding), expected_answer("200 OK", the_message));
  EXPECT_THAT(answer_on(*later), testing::AnyOf(not_found, ""));
  const auto outcome = wait.outcome.get();
  ASSERT_TRUE(outcome) << outcome.error().code.text();
  EXPECT_EQ(outcome->code, "first");
}

// A peer that connects and never writes holds the one serving thread, not the wait: a cancel still
// ends the wait, and the peer's connection is closed unanswered.
TEST(CallbackListener, ACancelEndsTheWaitWhileAPeerHoldsAConnectionOpen) {
  auto wait = start_wait();
  auto idle = support::connect_loopback(wait.port, 2s);
  ASSERT_TRUE(idle);
  std::this_thread::sleep_for(100ms);
  wait.stop.request_stop();
  EXPECT_EQ(wait.outcome.get().error().code, error_code::operation_cancelled);
  const auto said = support::receive_message(*idle, 1024, Clock::now() + 30s, whole_answer);
  EXPECT_EQ(said.bytes, "");
  EXPECT_EQ(said.error, "");  // closed by the listener, not timed out here
  EXPECT_FALSE(support::connect_loopback(wait.port, 500ms));
}

}  // namespace
}  // namespace pelmor::ai::chatgpt
