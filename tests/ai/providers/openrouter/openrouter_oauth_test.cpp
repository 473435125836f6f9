// The OpenRouter sign-in's pieces: the PKCE pair and authorisation address, the callback page
// byte for byte, and the listener over real loopback sockets, with a browser stand-in that
// connects, writes a request head (or nothing) and reads what comes back.
#include "ai/providers/openrouter/openrouter_oauth.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/crypto.h"
#include "support/url.h"

namespace pelmor::ai::openrouter_oauth {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view the_state = "state-of-attempt";
constexpr std::string_view the_message = "Done & dusted: <close> \"this\" 'page' &amp;";
constexpr std::string_view not_found =
    "HTTP/1.1 404 Not Found\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

const CallbackWaits fast_waits{.limit = 20s, .idle_pause = 25ms, .read_timeout = 300ms};

bool whole_answer(std::string_view) { return false; }

// What the listener answered to `head`, read until it closed the connection.
std::string answer_to(std::uint16_t port, const std::string& head) {
  auto connection = support::connect_loopback(port, 2s);
  if (!connection) return "connect failed";
  if (!support::send_all(*connection, head, Clock::now() + 2s)) return "send failed";
  ::shutdown(connection->fd(), SHUT_WR);
  return support::receive_message(*connection, 1 << 20, Clock::now() + 5s, whole_answer).bytes;
}

std::string get_head(std::string_view target) { return "GET " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n\r\n"; }

struct Wait {
  std::uint16_t port = 0;
  std::future<std::expected<std::string, AiError>> outcome;
};

Wait start_wait(CallbackWaits waits = fast_waits) {
  auto listener = support::bind_loopback();
  EXPECT_TRUE(listener && support::make_non_blocking(*listener));
  Wait wait;
  wait.port = *support::local_port(*listener);
  wait.outcome = std::async(std::launch::async, [listener = std::move(*listener), waits]() mutable {
    return wait_for_callback(std::move(listener), the_state, the_message, waits);
  });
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
  EXPECT_EQ(callback_page(the_message),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
            "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(callback_page("x").find("<script"), std::string::npos);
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
  // Too long to be the issuer's: closed unanswered.
  EXPECT_EQ(
      answer_to(wait.port, "GET /callback/state-of-attempt?code=" + std::string(16'400, 'x') + " HTTP/1.1\r\n\r\n"),
      "");
  EXPECT_EQ(answer_to(wait.port, get_head("/callback/state-of-attempt?code=the-code")), callback_page(the_message));
  EXPECT_EQ(code_of(wait.outcome.get()), "code:the-code");
}

TEST(OpenRouterOAuth, ASpareConnectionThatStallsOrClosesEarlyIsDroppedUnanswered) {
  auto wait = start_wait();
  {
    auto idle = support::connect_loopback(wait.port, 2s);
    ASSERT_TRUE(idle);
    // Says nothing until the listener's read time-out has passed.
    EXPECT_EQ(support::receive_message(*idle, 1 << 16, Clock::now() + 2s, whole_answer).bytes, "");
  }
  EXPECT_EQ(answer_to(wait.port, "GET /callback/state-of-attempt?code=a HTTP/1.1\r\nHost"), "");
  EXPECT_EQ(answer_to(wait.port, get_head("/callback/state-of-attempt?code=late")), callback_page(the_message));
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
    EXPECT_EQ(answer, callback_page(the_message));
  }
}

TEST(OpenRouterOAuth, NoCallbackWithinTheLimitTimesOutAndClosesThePort) {
  auto wait = start_wait({.limit = 200ms, .idle_pause = 25ms, .read_timeout = 100ms});
  EXPECT_EQ(code_of(wait.outcome.get()), "openRouterOAuthTimedOut");
  EXPECT_FALSE(support::connect_loopback(wait.port, 500ms));
}

}  // namespace
}  // namespace pelmor::ai::openrouter_oauth
