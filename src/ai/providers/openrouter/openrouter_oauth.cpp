#include "ai/providers/openrouter/openrouter_oauth.h"

#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "ai/chatgpt/callback_listener.h"
#include "ai/chatgpt/oauth.h"
#include "support/url.h"
#include "support/utf8_decoder.h"

namespace pelmor::ai::openrouter_oauth {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t longest_head = 16'384;

constexpr std::string_view not_found_answer =
    "HTTP/1.1 404 Not Found\r\n"
    "Cache-Control: no-store\r\n"
    "Connection: close\r\n"
    "Content-Length: 0\r\n"
    "\r\n";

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

bool head_complete(std::string_view bytes) { return bytes.find("\r\n\r\n") != std::string_view::npos; }

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t\r\f\v", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = line.find_first_of(" \t\r\f\v", start);
    out.push_back(line.substr(start, end - start));
    at = end == std::string_view::npos ? line.size() : end;
  }
  return out;
}

// The request target of a "GET <target> HTTP/1.x" first line; none for any other line.
std::optional<std::string_view> get_target(std::string_view head) {
  std::string_view line = head.substr(0, head.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  const auto parts = words(line);
  if (parts.size() != 3 || parts[0] != "GET" || (parts[2] != "HTTP/1.0" && parts[2] != "HTTP/1.1")) {
    return std::nullopt;
  }
  return parts[1];
}

void answer(const support::Socket& connection, std::string_view bytes, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  if (support::send_all(connection, bytes, deadline)) support::finish_connection(connection, deadline);
}

AiError invalid() { return ai_error(error_code::open_router_oauth_invalid_callback); }

// What a request for the callback path decides.
std::expected<std::string, AiError> judge_callback(const support::Url& url) {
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
  page->query = support::form_urlencoded({{"callback_url", std::string(callback)},
                                          {"code_challenge", std::string(challenge)},
                                          {"code_challenge_method", "S256"}});
  return support::serialise_url(*page);
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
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
  body += escape_html(message);
  body += page_end;
  std::string answer =
      "HTTP/1.1 200 OK\r\n"
      "Content-Type: text/html; charset=utf-8\r\n"
      "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n"
      "Cache-Control: no-store\r\n"
      "Connection: close\r\n";
  answer += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  answer += body;
  return answer;
}

void write_callback_page(const support::Socket& connection, std::string_view message) {
  answer(connection, callback_page(message), CallbackWaits{}.read_timeout);
}

std::expected<std::string, AiError> wait_for_callback(support::Socket listener, std::string_view state,
                                                      std::string_view message, const CallbackWaits& waits) {
  const auto deadline = Clock::now() + waits.limit;
  const std::string attempt_path = std::string(callback_path) + "/" + std::string(state);
  while (true) {
    if (Clock::now() >= deadline) return std::unexpected(ai_error(error_code::open_router_oauth_timed_out));
    auto connection = support::accept_connection(listener, std::chrono::milliseconds(0));
    if (!connection) return std::unexpected(ai_error(error_code::open_router_oauth_unavailable));
    if (!connection->is_open()) {
      std::this_thread::sleep_for(waits.idle_pause);
      continue;
    }

    const auto head =
        support::receive_message(*connection, longest_head + 1, Clock::now() + waits.read_timeout, head_complete);
    // A spare connection that never sent a whole head, or one too long to be the issuer's: closed,
    // and the real callback still awaited.
    if (head.bytes.size() > longest_head || !head.error.empty() || !head_complete(head.bytes)) continue;
    // Only a request for the attempt's own path decides: whoever else reaches the port cannot end
    // the sign-in.
    const auto target = support::is_valid_utf8(head.bytes) ? get_target(head.bytes) : std::nullopt;
    const auto url = target ? support::parse_url("http://127.0.0.1" + std::string(*target))
                            : std::expected<support::Url, std::string>(std::unexpected(std::string()));
    if (!url || url->path != attempt_path) {
      answer(*connection, not_found_answer, waits.read_timeout);
      continue;
    }
    auto outcome = judge_callback(*url);
    answer(*connection, callback_page(message), waits.read_timeout);
    return outcome;
  }
}

}  // namespace pelmor::ai::openrouter_oauth
