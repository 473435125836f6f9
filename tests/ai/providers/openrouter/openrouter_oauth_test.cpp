// The OpenRouter sign-in's pieces: the PKCE pair and authorisation address, the callback page
// byte for byte, and the listener over real loopback sockets, with a browser stand-in that
// connects, writes a request head (or nothing) and reads what comes back.
#include "ai/providers/openrouter/openrouter_oauth.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "http_answer_form.h"
#include "support/crypto.h"
#include "support/loopback_socket.h"
#include "support/url.h"

namespace pelmor::ai::openrouter_oauth {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view the_state = "state-of-attempt";
constexpr std::string_view the_message = "Done & dusted: <close> \"this\" 'page' &amp;";
// Answers are compared with their header lines in name order: the order is the server's own.
const std::string not_found = test::with_sorted_header_lines(
    "HTTP/1.1 404 Not Found\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");

const CallbackWaits fast_waits{.limit = 20s, .read_timeout = 300ms};

bool whole_answer(std::string_view) { return false; }

std::string answer_on(const support::Socket& connection) {
  return test::with_sorted_header_lines(
      support::receive_message(connection, 1 << 20, Clock::now() + 5s, whole_answer).bytes);
}

// What the listener answered to `head`, read until it closed the connection. The browser's side
// stays open until then.
std::string answer_to(std::uint16_t port, const std::string& head) {
  auto connection = support::connect_loopback(port, 2s);
  if (!connection) return "connect failed";
  if (!support::send_all(*connection, head, Clock::now() + 2s)) return "send failed";
  return answer_on(*connection);
}

// The whole answer that shows the callback page.
std::string page_answer(std::string_view message) {
  const std::string body = callback_page(message);
  return test::with_sorted_header_lines(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
      "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n"
      "Cache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body);
}

std::string get_head(std::string_view target) { return "GET " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n\r\n"; }

struct Wait {
  std::uint16_t port = 0;
  std::future<std::expected<std::string, AiError>> outcome;
};

Wait start_wait(CallbackWaits waits = fast_waits) {
  auto listener = CallbackListener::open(std::string(the_state), std::string(the_message), waits);
  EXPECT_TRUE(listener);
  Wait wait;
  wait.port = listener->port();
  wait.outcome =
      std::async(std::launch::async, [listener = std::move(*listener)]() mutable { return listener.wait(); });
  return wait;
}

std::string code_of(std::expected<std::string, AiError> outcome) {
  return outcome ? "code:" + *outcome : std::string(outcome.error().code.text());
}

TEST(OpenRouterOAuth, ThePairIsAVerifierAndItsSha256) {
  const auto pair = create_pkce_pair();
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->verifier.size(), 43u);
  EXPECT_EQ(pair->challenge, support::base64url_encode(support::sha256(pair->verifier)));
  EXPECT_NE(create_pkce_pair()->verifier, pair->verifier);
}

TEST(OpenRouterOAuth, TheAuthorisationAddressCarriesTheCallbackAndChallengeInOrder) {
  const auto url = authorisation_url(callback_address(4711, "st"), "chal lenge");
  ASSERT_TRUE(url);
  EXPECT_EQ(*url,
            "https://openrouter.ai/auth?callback_url=http%3A%2F%2F127.0.0.1%3A4711%2Fcallback%2Fst"
            "&code_challenge=chal+lenge&code_challenge_method=S256");
}

TEST(OpenRouterOAuth, TheCallbackPageIsFixedAndEscapesTheMessageOnce) {
  const std::string body =
      "<!doctype html><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
      "<title>Pelmor</title><style>"
      "body{margin:0;padding:32px;background:#111827;color:#e5e7eb;font:16px system-ui,sans-serif}"
      "main{max-width:560px;margin:15vh auto;padding:24px;border:1px solid #374151;border-radius:12px;"
      "background:#1f2937}h1{margin:0 0 12px;font-size:22px}p{margin:0;line-height:1.5}</style>"
      "<main><h1>Pelmor</h1><p>Done &amp; dusted: &lt;close&gt; &quot;this&quot; &#39;page&#39; &amp;amp;</p></main>";
  EXPECT_EQ(callback_page(the_message), body);
  EXPECT_EQ(callback_page("x").find("<script"), std::string::npos);
  // And so it reaches the browser, under its fixed header lines.
  auto wait = start_wait();
  EXPECT_EQ(answer_to(wait.port, get_head("/callback/state-of-attempt?code=c")),
            test::with_sorted_header_lines("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                           "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n"
                                           "Cache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
                                           std::to_string(body.size()) + "\r\n\r\n" + body));
  EXPECT_EQ(code_of(wait.outcome.get()), "code:c");
}

// Only the attempt's own path decides: whoever else reaches the port (another local program, a page
// that knows the port but not the state) cannot end the sign-in, nor hand it a code.
TEST(OpenRouterOAuth, OtherRequestsGetTheNotFoundAnswerAndTheWaitGoesOn) {
  auto wait = start_wait();
  const std::string others[] = {
      get_head("/favicon.ico"),
      "POST /callback/state-of-attempt?code=a HTTP/1.1\r\nHost: x\r\n\r\n",
      "GET /callback/state-of-attempt?code=a HTTP/1.1 extra\r\nHost: x\r\n\r\n",
      "GET /callback/state-of-attempt?code=a HTTP/2\r\n\r\n",
      get_head("/callback/state-of-attempt/?code=a"),
      get_head("/callback?code=forged"),
      get_head("/callback/?code=forged"),
      get_head("/callback/other-state?code=forged"),
      get_head("/callback/State-Of-Attempt?code=forged"),
      get_head("/callback?state=state-of-attempt&code=forged"),
      get_head("/callback/other?error=access_denied"),
      "GET /callback/state-of-attempt?code=\xff HTTP/1.1\r\n\r\n",
      get_head(":99999/callback/state-of-attempt?code=a"),
  };
  for (const auto& head : others) EXPECT_EQ(answer_to(wait.port, head), not_found) << head;
  // Too long to be the issuer's: a request line, or a header line, longer than the server reads.
  EXPECT_EQ(
      answer_to(wait.port, "GET /callback/state-of-attempt?code=" + std::string(16'400, 'x') + " HTTP/1.1\r\n\r\n"),
      not_found);
  EXPECT_EQ(answer_to(wait.port,
                      "GET /callback/state-of-attempt?code=a HTTP/1.1\r\nX: " + std::string(16'400, 'x') + "\r\n\r\n"),
            not_found);
  EXPECT_EQ(answer_to(wait.port, get_head("/callback/state-of-attempt?code=the-code")), page_answer(the_message));
  EXPECT_EQ(code_of(wait.outcome.get()), "code:the-code");
}

TEST(OpenRouterOAuth, ASpareConnectionThatStallsOrClosesEarlyIsDroppedUnanswered) {
  auto wait = start_wait();
  {
    auto idle = support::connect_loopback(wait.port, 2s);
    ASSERT_TRUE(idle);
    // Says nothing until the listener has given up on it.
    const auto said = support::receive_message(*idle, 1 << 16, Clock::now() + 30s, whole_answer);
    EXPECT_EQ(said.bytes, "");
    EXPECT_EQ(said.error, "");  // closed by the listener, not timed out here
  }
  {
    // Closes its side before its head is whole: nothing to answer, nothing decided.
    auto early = support::connect_loopback(wait.port, 2s);
    ASSERT_TRUE(early);
    ASSERT_TRUE(support::send_all(*early, "GET /callback/state-of-attempt?code=a HTTP/1.1\r\nHost", Clock::now() + 2s));
  }
  // A head that stops short of its empty line is not the issuer's.
  EXPECT_EQ(answer_to(wait.port, "GET /callback/state-of-attempt?code=a HTTP/1.1\r\nHost: x\r\n"), not_found);
  EXPECT_EQ(answer_to(wait.port, get_head("/callback/state-of-attempt?code=late")), page_answer(the_message));
  EXPECT_EQ(code_of(wait.outcome.get()), "code:late");
}

TEST(OpenRouterOAuth, TheCallbackDecidesTheSignIn) {
  const std::string code_4096(4096, 'c');
  struct Case {
    std::string head;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {get_head("/callback/state-of-attempt?code=a+b%2Fc%26"), "code:a b/c&"},
      {get_head("/callback/state-of-attempt?code=" + code_4096), "code:" + code_4096},
      {get_head("/callback/state-of-attempt?code=" + code_4096 + "c"), "openRouterOAuthInvalidCallback"},
      {get_head("/callback/state-of-attempt?code=a&code=b"), "openRouterOAuthInvalidCallback"},
      {get_head("/callback/state-of-attempt?code="), "openRouterOAuthInvalidCallback"},
      {get_head("/callback/state-of-attempt"), "openRouterOAuthInvalidCallback"},
      {get_head("/callback/state-of-attempt?code=a%0Ab"), "openRouterOAuthInvalidCallback"},
      {get_head("/callback/state-of-attempt?code=a&error=access_denied"), "openRouterOAuthDenied"},
      {get_head("/callback/state-of-attempt?error=x&error=y"), "openRouterOAuthDenied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head.substr(0, 60));
    auto wait = start_wait();
    const std::string answer = answer_to(wait.port, c.head);
    EXPECT_EQ(code_of(wait.outcome.get()), c.outcome);
    EXPECT_EQ(answer, page_answer(the_message));
  }
}

TEST(OpenRouterOAuth, NoCallbackWithinTheLimitTimesOutAndClosesThePort) {
  auto wait = start_wait({.limit = 200ms, .read_timeout = 100ms});
  EXPECT_EQ(code_of(wait.outcome.get()), "openRouterOAuthTimedOut");
  EXPECT_FALSE(support::connect_loopback(wait.port, 500ms));
}

// The sign-in is decided once: a second callback, sent while the first was being read, cannot
// replace its code; it gets the not-found answer or, once the listener has closed, none.
TEST(OpenRouterOAuth, ASecondCallbackAfterTheDecidingOneChangesNothing) {
  auto wait = start_wait();
  const std::string first = get_head("/callback/state-of-attempt?code=first");
  auto deciding = support::connect_loopback(wait.port, 2s);
  ASSERT_TRUE(deciding);
  ASSERT_TRUE(support::send_all(*deciding, first.substr(0, 20), Clock::now() + 1s));
  auto later = support::connect_loopback(wait.port, 2s);
  ASSERT_TRUE(later);
  ASSERT_TRUE(support::send_all(*later, get_head("/callback/state-of-attempt?code=second"), Clock::now() + 1s));
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(support::send_all(*deciding, first.substr(20), Clock::now() + 1s));

  EXPECT_EQ(answer_on(*deciding), page_answer(the_message));
  EXPECT_THAT(answer_on(*later), testing::AnyOf(not_found, ""));
  EXPECT_EQ(code_of(wait.outcome.get()), "code:first");
}

// The limit ends the wait while a spare connection is still open, and that connection is closed.
TEST(OpenRouterOAuth, TheLimitEndsTheWaitWhileAPeerHoldsAConnectionOpen) {
  auto wait = start_wait({.limit = 300ms, .read_timeout = 100ms});
  auto idle = support::connect_loopback(wait.port, 2s);
  ASSERT_TRUE(idle);
  EXPECT_EQ(code_of(wait.outcome.get()), "openRouterOAuthTimedOut");
  const auto said = support::receive_message(*idle, 1024, Clock::now() + 30s, whole_answer);
  EXPECT_EQ(said.bytes, "");
  EXPECT_EQ(said.error, "");
  EXPECT_FALSE(support::connect_loopback(wait.port, 500ms));
}

}  // namespace
}  // namespace pelmor::ai::openrouter_oauth
