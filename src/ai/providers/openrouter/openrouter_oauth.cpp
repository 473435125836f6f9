/*
 * Runs the local half of a browser sign-in: it makes the random values, builds the authorisation
 * address and serves the callback on 127.0.0.1. The listener is opened first, because
 * callback_address needs its port, and both must be given the same state. A request goes from the
 * server's handler to Attempt::answer, which compares the path and stores judge_callback's verdict
 * in `outcome`; wait() then hands that to the caller. Because wait() destroys the server, it is
 * the last call a listener can take.
 */
#include "ai/providers/openrouter/openrouter_oauth.h"

#include <optional>
#include <utility>

#include "ai/chatgpt/callback_listener.h"
#include "ai/chatgpt/oauth.h"
#include "support/loopback_http_server.h"
#include "support/url.h"

namespace pelmor::ai::openrouter_oauth {
namespace {

using Clock = std::chrono::steady_clock;

// Serves both as the server's fallback answer and as the reply to a request that does not match;
// ends_wait stays false, so the wait goes on.
support::LoopbackAnswer not_found() {
  return {.status = 404, .headers = {{"Cache-Control", "no-store"}}, .body = {}, .ends_wait = false};
}

constexpr std::string_view page_start =
    "<!doctype html><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
    "<title>Pelmor</title><style>"
    "body{margin:0;padding:32px;background:#111827;color:#e5e7eb;font:16px system-ui,sans-serif}"
    "main{max-width:560px;margin:15vh auto;padding:24px;border:1px solid #374151;border-radius:12px;"
    "background:#1f2937}"
    "h1{margin:0 0 12px;font-size:22px}"
    "p{margin:0;line-height:1.5}"
    "</style><main><h1>Pelmor</h1><p>";
constexpr std::string_view page_end = "</p></main>";

// The request target of a GET whose head is all UTF-8; none for any other request. The server has
// read the request line: a method, a target and "HTTP/1.0" or "HTTP/1.1".
std::optional<std::string_view> get_target(const support::LoopbackRequest& request) {
  if (request.method != "GET" || !support::head_is_utf8(request)) return std::nullopt;
  return request.target;
}

AiError invalid() { return ai_error(error_code::open_router_oauth_invalid_callback); }

// What a request for the callback path decides.
std::expected<std::string, AiError> judge_callback(const support::Url& url) {
  // Read before "code", so a callback carrying both counts as denied. Going on takes a successful
  // parse that found no "error".
  const auto error = chatgpt::parse_callback(url, "error");
  // A repeated "error" is still an error the issuer reported.
  if (!error || *error) return std::unexpected(ai_error(error_code::open_router_oauth_denied));
  const auto code = chatgpt::parse_callback(url, "code");
  if (!code) return std::unexpected(invalid());
  auto accepted = chatgpt::authorisation_code_filter(*code);
  if (!accepted) return std::unexpected(invalid());
  return std::move(*accepted);
}

}  // namespace

std::expected<PkcePair, AiError> create_pkce_pair() {
  auto verifier = chatgpt::random_value();
  if (!verifier) return std::unexpected(ai_error(error_code::open_router_oauth_unavailable));
  // Computed before the verifier is moved into the pair below.
  std::string challenge = chatgpt::code_challenge(*verifier);
  return PkcePair{.verifier = std::move(*verifier), .challenge = std::move(challenge)};
}

std::expected<std::string, AiError> create_state() {
  auto state = chatgpt::random_value();
  if (!state) return std::unexpected(ai_error(error_code::open_router_oauth_unavailable));
  return std::move(*state);
}

std::string callback_address(std::uint16_t port, std::string_view state) {
  return "http://127.0.0.1:" + std::to_string(port) + std::string(callback_path) + "/" + std::string(state);
}

std::expected<std::string, AiError> authorisation_url(std::string_view callback, std::string_view challenge) {
  auto page = support::parse_url(authorisation_page);
  if (!page) return std::unexpected(ai_error(error_code::open_router_oauth_unavailable));
  // Encoding keeps the callback address a single parameter: its "://" becomes "%3A%2F%2F".
  page->query = support::form_urlencoded({{"callback_url", std::string(callback)},
                                          {"code_challenge", std::string(challenge)},
                                          {"code_challenge_method", "S256"}});
  return support::serialise_url(*page);
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, writing to a separate string, so the "&" of an entity just added is
  // not escaped again: "a<b" becomes "a&lt;b".
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string callback_page(std::string_view message) {
  std::string body(page_start);
  // The message is the only variable part of the page and is escaped, so markup in it shows as
  // text.
  body += escape_html(message);
  body += page_end;
  return body;
}

// Lives on the heap behind the listener's unique_ptr: the server's handler holds a plain pointer
// to it, which must stay valid when the CallbackListener is moved.
struct CallbackListener::Attempt {
  std::string path;  // the attempt's own callback path
  std::string message;
  std::chrono::milliseconds limit{};
  // Written by the serving thread when the callback decides, read once the wait has seen that.
  std::optional<std::expected<std::string, AiError>> outcome;
  std::unique_ptr<support::LoopbackHttpServer> server;  // last: it stops before what it uses goes

  support::LoopbackAnswer answer(const support::LoopbackRequest& request) {
    // Only a request for the attempt's own path decides: whoever else reaches the port cannot end
    // the sign-in.
    const auto target = get_target(request);
    // The target is put behind a fixed origin to parse it as a whole URL, which separates path and
    // query: "/callback/abc?code=x" has the path "/callback/abc". The empty error only stands for
    // "no target".
    const auto url = target ? support::parse_url("http://127.0.0.1" + std::string(*target))
                            : std::expected<support::Url, std::string>(std::unexpected(std::string()));
    if (!url || url->path != path) return not_found();
    // Stored before the answer that ends the wait is returned, since wait() reads it once the
    // server reports that answer.
    outcome = judge_callback(*url);
    // The browser gets the same page for a code, a denial or an invalid callback; only the result
    // of wait() tells them apart.
    return {.status = 200,
            .headers = {{"Content-Type", "text/html; charset=utf-8"},
                        {"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'"},
                        {"Cache-Control", "no-store"}},
            .body = callback_page(message),
            .ends_wait = true};
  }
};

std::expected<CallbackListener, AiError> CallbackListener::open(std::string state, std::string message,
                                                                const CallbackWaits& waits) {
  auto attempt = std::make_unique<Attempt>();
  // Path, message and limit are set before the server starts, because a request may be answered on
  // the serving thread before start() has returned.
  attempt->path = std::string(callback_path) + "/" + state;
  attempt->message = std::move(message);
  attempt->limit = waits.limit;
  // Taken before `attempt` is moved into the listener; the move changes the owner, not the
  // object's address.
  Attempt* serving = attempt.get();
  auto server = support::LoopbackHttpServer::start(
      [serving](const support::LoopbackRequest& request) { return serving->answer(request); }, not_found(),
      waits.read_timeout);
  if (!server) return std::unexpected(ai_error(error_code::open_router_oauth_unavailable));
  attempt->server = std::move(*server);
  return CallbackListener(std::move(attempt));
}

CallbackListener::CallbackListener(std::unique_ptr<Attempt> attempt) : attempt_(std::move(attempt)) {}
// The special members are defined here, where Attempt is complete, because unique_ptr needs the
// whole type to delete it. A moved-from listener holds no attempt, so port() and wait() must not
// be called on it.
CallbackListener::CallbackListener(CallbackListener&& other) noexcept = default;
CallbackListener& CallbackListener::operator=(CallbackListener&& other) noexcept = default;
CallbackListener::~CallbackListener() = default;

// Valid only until wait(), which releases the server.
std::uint16_t CallbackListener::port() const { return attempt_->server->port(); }

std::expected<std::string, AiError> CallbackListener::wait() {
  // The limit counts from this call, not from open(), and on the steady clock, so a change of the
  // system time does not alter it.
  const auto end = attempt_->server->wait(Clock::now() + attempt_->limit, {});
  // Closes the port on every outcome, and before `outcome` is moved out below. A second wait()
  // would find no server to use.
  attempt_->server.reset();
  if (end == support::LoopbackWaitEnd::answered) return std::move(*attempt_->outcome);
  // The listener failing is the listener being unavailable; no stop is ever asked for.
  return std::unexpected(ai_error(end == support::LoopbackWaitEnd::failed ? error_code::open_router_oauth_unavailable
                                                                          : error_code::open_router_oauth_timed_out));
}

}  // namespace pelmor::ai::openrouter_oauth
