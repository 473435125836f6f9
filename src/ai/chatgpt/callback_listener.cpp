/*
 * Receives the browser's redirect at the end of a sign-in and turns it into a code and client id,
 * or an error. A request is sifted by peer, method, path and state before its parameters are
 * judged; only one that passes these fixes the outcome. The server's thread runs that work through
 * Attempt::answer, while CallbackListener::wait blocks until the server reports an end, closes it
 * and hands the outcome over. A listener serves one wait.
 */
#include "ai/chatgpt/callback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <utility>

#include "support/control_characters.h"
#include "support/loopback_http_server.h"
#include "support/utf8_decoder.h"

namespace pelmor::ai::chatgpt {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t longest_code = 4'096;
constexpr std::size_t longest_client_id = 256;

// Nothing but the status: the server adds "Content-Length: 0" and "Connection: close".
support::LoopbackAnswer not_found() { return {.status = 404, .headers = {}, .body = {}, .ends_wait = false}; }

// The "+" of a form is a space; then the escapes; then bytes that are not UTF-8 become U+FFFD.
std::string form_decoded(std::string_view text) {
  // The "+" goes first so that an escaped plus survives: "a+b%2Bc" gives "a b+c", while the
  // reverse order would turn both into spaces.
  std::string spaced(text);
  for (char& c : spaced) {
    if (c == '+') c = ' ';
  }
  return support::decode_utf8_lossy(support::percent_decoded(spaced));
}

bool loopback_peer(const std::string& peer) {
  in_addr v4{};
  if (::inet_pton(AF_INET, peer.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, peer.c_str(), &v6) == 1 && std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
}

// The target of a GET for the callback path with a query; none for anything the listener does not
// serve. The server has read the request line: a method, a target and "HTTP/1.0" or "HTTP/1.1".
std::optional<std::string_view> callback_target(const support::LoopbackRequest& request) {
  if (request.method != "GET" || !support::head_is_utf8(request)) return std::nullopt;
  const std::string_view target = request.target;
  // The "?" must follow the path directly: "/auth/callbacks?x" and a bare "/auth/callback" both
  // fail. The second substr yields an empty view at the end of the target instead of throwing.
  if (!target.starts_with(callback_path) || target.substr(callback_path.size()).substr(0, 1) != "?") {
    return std::nullopt;
  }
  return target;
}

AiError invalid_callback() { return ai_error(error_code::chat_gpt_invalid_callback); }

// Whether the target carries the attempt's state exactly once. Only such a request can be the
// issuer's answer to this attempt; anyone else who reaches the port (another local program, a
// page the browser was sent to) must not end the wait for it.
bool carries_state(std::string_view target, std::string_view state) {
  // The scheme and host only complete the target into a URL that can be parsed; nothing here reads
  // them back.
  const auto url = support::parse_url("http://127.0.0.1" + std::string(target));
  if (!url) return false;
  const auto given_state = parse_callback(*url, "state");
  // A repeated state is an error and a missing one is none, so both fail before the comparison,
  // even if the repeated values agree.
  return given_state && *given_state && **given_state == state;
}

std::expected<CallbackResult, AiError> judge_callback(std::string_view target, std::string_view client_id) {
  const auto url = support::parse_url("http://127.0.0.1" + std::string(target));
  if (!url || url->path != callback_path) return std::unexpected(invalid_callback());

  const auto error = parse_callback(*url, "error");
  if (!error) return std::unexpected(invalid_callback());
  // Looked at before the code, so a callback with both counts as a failure. An empty "error=" is
  // present too and gives chat_gpt_oauth_failed.
  if (*error) {
    return std::unexpected(
        ai_error(**error == "access_denied" ? error_code::chat_gpt_oauth_denied : error_code::chat_gpt_oauth_failed));
  }

  const auto code = parse_callback(*url, "code");
  if (!code) return std::unexpected(invalid_callback());
  auto filtered_code = authorisation_code_filter(*code);
  if (!filtered_code) return std::unexpected(invalid_callback());

  const auto returned_client = parse_callback(*url, "client_id");
  if (!returned_client) return std::unexpected(invalid_callback());
  // With the placeholder in use the callback has to bring a usable client id, because the result
  // needs a real one.
  if (client_id == placeholder_client_id) {
    auto issued = callback_client_id_filter(*returned_client);
    if (!issued) return std::unexpected(invalid_callback());
    return CallbackResult{.code = std::move(*filtered_code), .client_id = std::move(*issued)};
  }
  // With a known client id the parameter may be left out, but one that is given must match.
  if (*returned_client && **returned_client != client_id) return std::unexpected(invalid_callback());
  return CallbackResult{.code = std::move(*filtered_code), .client_id = std::string(client_id)};
}

support::LoopbackAnswer callback_answer(bool accepted, std::string_view message) {
  return {.status = accepted ? 200 : 400,
          .headers = {{"Content-Type", "text/plain; charset=utf-8"},
                      {"Cache-Control", "no-store"},
                      {"Content-Security-Policy", "default-src 'none'"}},
          .body = std::string(message),
          .ends_wait = false};
}

}  // namespace

std::expected<std::optional<std::string>, AiError> parse_callback(const support::Url& url, std::string_view name) {
  if (!url.query) return std::nullopt;
  std::optional<std::string> found;
  std::string_view rest = *url.query;
  while (true) {
    const std::size_t end = rest.find('&');
    const std::string_view pair = rest.substr(0, end);
    const std::size_t equals = pair.find('=');
    // The name is decoded before it is compared, so "%73tate=x" counts as "state" and cannot hide
    // a duplicate. The scan goes on after a match for the same reason.
    if (form_decoded(pair.substr(0, equals)) == name) {
      if (found) return std::unexpected(invalid_callback());
      // A bare "code" gives an empty string, distinct from absent. Only the first "=" splits, so
      // "code=a=b" gives "a=b".
      found = equals == std::string_view::npos ? std::string() : form_decoded(pair.substr(equals + 1));
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return found;
}

std::optional<std::string> authorisation_code_filter(std::optional<std::string> value) {
  if (!value || value->empty() || value->size() > longest_code || support::contains_control_character(*value))
    return std::nullopt;
  return value;
}

std::optional<std::string> callback_client_id_filter(std::optional<std::string> value) {
  if (!value || value->empty() || value->size() > longest_client_id || *value == placeholder_client_id ||
      support::contains_control_character(*value)) {
    return std::nullopt;
  }
  return value;
}

// Lives on the heap so that its address holds while the CallbackListener is moved; the server's
// handler keeps a plain pointer to it.
struct CallbackListener::Attempt {
  std::string state;
  std::string client_id;
  std::string message;
  std::chrono::milliseconds limit{};
  // Written by the serving thread when the callback decides, read once the wait has seen that.
  std::optional<std::expected<CallbackResult, AiError>> outcome;
  std::unique_ptr<support::LoopbackHttpServer> server;  // last: it stops before what it uses goes

  support::LoopbackAnswer answer(const support::LoopbackRequest& request) {
    if (!loopback_peer(request.peer)) return not_found();
    const auto target = callback_target(request);
    if (!target) return not_found();
    if (!carries_state(*target, state)) return callback_answer(false, message);
    // Set before the answer with ends_wait is returned, so the outcome exists by the time the wait
    // ends as answered.
    outcome = judge_callback(*target, client_id);
    auto given = callback_answer(outcome->has_value(), message);
    given.ends_wait = true;
    return given;
  }
};

std::expected<CallbackListener, AiError> CallbackListener::open(std::string state, std::string client_id,
                                                                std::string message, const CallbackWaits& waits) {
  auto attempt = std::make_unique<Attempt>();
  attempt->state = std::move(state);
  attempt->client_id = std::move(client_id);
  attempt->message = std::move(message);
  attempt->limit = waits.limit;
  Attempt* serving = attempt.get();
  // Requests may arrive as soon as this starts, so the fields that answer reads are filled
  // beforehand; answer does not touch the server field, which is set afterwards.
  auto server = support::LoopbackHttpServer::start(
      [serving](const support::LoopbackRequest& request) { return serving->answer(request); }, not_found(),
      waits.io_timeout);
  if (!server) return std::unexpected(ai_error(error_code::chat_gpt_oauth_failed));
  attempt->server = std::move(*server);
  return CallbackListener(std::move(attempt));
}

CallbackListener::CallbackListener(std::unique_ptr<Attempt> attempt) : attempt_(std::move(attempt)) {}
// Defaulted here, where Attempt is complete, because unique_ptr needs the full type to delete it.
CallbackListener::CallbackListener(CallbackListener&& other) noexcept = default;
CallbackListener& CallbackListener::operator=(CallbackListener&& other) noexcept = default;
CallbackListener::~CallbackListener() = default;

// Valid only before wait, which destroys the server.
std::uint16_t CallbackListener::port() const { return attempt_->server->port(); }

std::expected<CallbackResult, AiError> CallbackListener::wait(std::stop_token stop) {
  // The limit runs from this call, not from open.
  const auto end = attempt_->server->wait(Clock::now() + attempt_->limit, std::move(stop));
  attempt_->server.reset();
  switch (end) {
    case support::LoopbackWaitEnd::answered:
      return std::move(*attempt_->outcome);
    case support::LoopbackWaitEnd::limit:
      return std::unexpected(ai_error(error_code::chat_gpt_oauth_timed_out));
    case support::LoopbackWaitEnd::stopped:
      return std::unexpected(ai_error(error_code::operation_cancelled));
    case support::LoopbackWaitEnd::failed:
      break;
  }
  return std::unexpected(ai_error(error_code::chat_gpt_oauth_failed));
}

}  // namespace pelmor::ai::chatgpt
