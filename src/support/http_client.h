#pragma once
// HTTP requests, the one way the program makes them: libcurl with a fresh handle per request, so a
// client may serve several threads at once and keeps no connection between requests. Certificates
// and host names are always verified; redirects are followed up to a limit, and a client that is
// https only refuses http on every hop of them.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pelmor::support {

struct HttpHeader {
  std::string name;
  std::string value;
};

// The slowest pace a body may keep: a transfer below `bytes_per_second` for `period` is given up.
struct LowSpeedLimit {
  long bytes_per_second = 1024;
  std::chrono::seconds period{20};
};

// How a client reaches servers. The defaults suit a request to a public HTTPS service.
struct HttpClientOptions {
  std::string user_agent{};  // empty: no User-Agent header
  // The whole request, connecting included; with a low-speed limit, only connecting and the wait
  // for the response's headers, so that a large body may take as long as it keeps that pace.
  std::chrono::milliseconds timeout{std::chrono::seconds(20)};
  std::optional<std::chrono::milliseconds> connect_timeout{};  // absent: the time-out above
  std::optional<LowSpeedLimit> low_speed_limit{};
  bool https_only = false;                        // http is refused, also as a redirect's target
  long max_redirects = 10;                        // 0: a redirect is the answer
  bool no_proxy = false;                          // no proxy at all, not even the environment's
  std::string proxy_url{};                        // for every scheme; empty: the usual proxy variables
  std::filesystem::path certificate_authority{};  // trusted in place of the system's store; empty: the system's
  // A longer body fails the request: a declared length before the body is read, one without it
  // once it passes the limit; 0: no limit.
  std::size_t max_body_bytes = 0;
  // "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" entries: connect elsewhere while the URL, the Host
  // header and the certificate check keep the named host. Only tests set it, through the code that
  // builds the client, never from settings or the environment.
  std::vector<std::string> connect_to{};
};

struct HttpResponse;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers{};
  std::string body{};     // sent when not empty
  bool read_body = true;  // false: the answer ends with the headers, and the body is never read
  // Takes the body chunk by chunk as it arrives, in place of HttpResponse::body; `head` holds the
  // final response's status and headers. Returning false ends the transfer there, and the answer
  // is the response so far, as with read_body false. Never called for an empty body.
  std::function<bool(const HttpResponse& head, std::string_view chunk)> on_body_chunk{};
  // Sees each response's status and headers once they are all in, before any byte of its body
  // (interim 1xx responses aside; with redirects followed, each hop's). Returning false ends the
  // transfer there, and the answer is that response without a body.
  std::function<bool(const HttpResponse& head)> on_headers{};
  // Replaces the client's time-out for this request.
  std::optional<std::chrono::milliseconds> timeout{};
  // A stop requested while the request runs aborts it, within a few milliseconds.
  std::stop_token stop{};
};

struct HttpResponse {
  int status = 0;
  std::vector<HttpHeader> headers;  // of the last response of a redirect chain, in order
  std::string body;

  // The value of the first header of that name, in any letter case.
  std::optional<std::string_view> header(std::string_view name) const;
};

// Why a request got no response.
enum class HttpFailureKind {
  timed_out,    // the time-out passed first
  stopped,      // the request's stop token was triggered
  unreachable,  // the server was not reached: its name did not resolve, or no connection was made
  other,        // TLS, a refused protocol, a body too long, a broken transfer
};

struct HttpFailure {
  HttpFailureKind kind = HttpFailureKind::other;
  std::string message;  // libcurl's text
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});

  // The response, whatever its status; a failure is a request that got none (name resolution,
  // connection, TLS, a refused protocol, the time-out), described by libcurl's text.
  std::expected<HttpResponse, std::string> send(const HttpRequest& request) const;
  // The same, with the kind of a failure for callers that answer each kind apart.
  std::expected<HttpResponse, HttpFailure> perform(const HttpRequest& request) const;

 private:
  HttpClientOptions options_;
};

// The body read as JSON, or a text saying why it is none.
std::expected<nlohmann::json, std::string> decode_json_body(const HttpResponse& response);

// The standard reason phrase of a status ("Not Found" for 404), "<unknown status code>" for a code
// without one.
std::string_view http_reason_phrase(int status);

// Whether the header list holds one of that name, in any letter case.
bool has_header(const std::vector<HttpHeader>& headers, std::string_view name);
// The value of the list's first header of that name, in any letter case.
std::optional<std::string_view> find_header(const std::vector<HttpHeader>& headers, std::string_view name);

}  // namespace pelmor::support
