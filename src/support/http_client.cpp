/*
 * Runs one blocking HTTP exchange for each call, on libcurl. perform turns the client's options
 * and the request into settings of a fresh easy handle, and TransferRun drives it on the calling
 * thread until it ends, fails or is stopped. Meanwhile libcurl calls take_header, take_body and
 * watch_transfer, which record in one Transfer what arrived and why they gave up. perform reads
 * those flags afterwards to tell a deliberate end from a failure. The other functions look up
 * headers, decode a JSON body and name status codes.
 */
#include "http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <utility>

#include <nlohmann/json.hpp>

#include "ascii_characters.h"
#include "strict_json.h"

namespace pelmor::support {
namespace {

struct EasyHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// libcurl's global setup has to come before its other calls, and call_once lets clients be made on
// several threads at the same time.
void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // The end also loses the line break that libcurl leaves on a header line, so the blank line
  // after the headers becomes empty.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// What the callbacks of one transfer fill in.
struct Transfer {
  CURL* curl = nullptr;
  bool read_body = true;
  // This and on_headers point into the caller's request, which outlives the transfer because
  // perform blocks; null when the caller gave no receiver.
  const std::function<bool(const HttpResponse&, std::string_view)>* on_body_chunk = nullptr;
  const std::function<bool(const HttpResponse&)>* on_headers = nullptr;
  std::size_t max_body_bytes = 0;  // 0: no limit
  bool stopped = false;            // by read_body or a receiver of the headers or the body
  bool body_too_long = false;
  std::vector<HttpHeader> headers;
  std::string body;
  std::optional<HttpResponse> head;  // for the receiver of the body, made at its first byte
  // The wait for the headers, when it has a deadline of its own.
  std::optional<std::chrono::steady_clock::time_point> headers_deadline;
  bool headers_complete = false;
  bool headers_timed_out = false;
  std::stop_token stop;
  // Set by watch_transfer or by TransferRun::run, whichever sees the stop first.
  bool stop_seen = false;
};

long response_code(CURL* curl) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// libcurl calls this once for each header line. Returning anything but the line's size ends the
// transfer with CURLE_WRITE_ERROR, which perform accepts as a wanted end when `stopped` is set.
std::size_t take_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    transfer.headers.clear();  // a new response of a redirect chain, or after an interim one
    // A deadline for the headers, if there is one, applies again until this response's own headers
    // are complete.
    transfer.headers_complete = false;
  } else if (trim_blanks(line).empty()) {
    const long status = response_code(transfer.curl);
    if (status < 200) return size * count;  // an interim response
    transfer.headers_complete = true;
    // The blank line has ended the headers, so the receiver sees the full set. When redirects are
    // followed, it is also called for the redirect responses on the way.
    if (transfer.on_headers != nullptr &&
        !(*transfer.on_headers)(HttpResponse{.status = static_cast<int>(status), .headers = transfer.headers})) {
      transfer.stopped = true;
      return 0;
    }
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    transfer.headers.push_back(
        {std::string(trim_blanks(line.substr(0, colon))), std::string(trim_blanks(line.substr(colon + 1)))});
  }
  return size * count;
}

std::size_t take_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (!transfer.read_body) {
    transfer.stopped = true;
    return 0;  // ends the transfer at its first body byte
  }
  if (transfer.on_body_chunk != nullptr) {
    // Built once, when the headers are complete, and reused for later chunks, which saves copying
    // the headers each time.
    if (!transfer.head) {
      transfer.head =
          HttpResponse{.status = static_cast<int>(response_code(transfer.curl)), .headers = transfer.headers};
    }
    if (!(*transfer.on_body_chunk)(*transfer.head, std::string_view(data, size * count))) {
      transfer.stopped = true;
      return 0;
    }
    return size * count;
  }
  // Tested before appending, so the stored body stays within the limit: with a limit of 10 and 8
  // bytes held, a chunk of 3 is refused and 8 remain. Chunks for a receiver have returned above
  // and are not counted here.
  if (transfer.max_body_bytes != 0 && transfer.body.size() + size * count > transfer.max_body_bytes) {
    transfer.body_too_long = true;
    return 0;
  }
  transfer.body.append(data, size * count);
  return size * count;
}

// Gives up a transfer that was asked to stop, or whose headers have not all arrived by their
// deadline. libcurl calls it at least once a second, and at every chunk of progress.
int watch_transfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  // Returning nonzero makes libcurl end with CURLE_ABORTED_BY_CALLBACK for either reason; the two
  // flags let perform tell a stop from a missed deadline.
  if (transfer.stop.stop_requested()) {
    transfer.stop_seen = true;
    return 1;
  }
  if (!transfer.headers_deadline || transfer.headers_complete ||
      std::chrono::steady_clock::now() < *transfer.headers_deadline) {
    return 0;
  }
  transfer.headers_timed_out = true;
  return 1;
}

// Sorts libcurl's result for callers that react to the kind of failure. Whatever is not listed, a
// failed TLS handshake for example, is `other`.
HttpFailureKind failure_kind(CURLcode result) {
  switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFailureKind::timed_out;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return HttpFailureKind::unreachable;
    default:
      return HttpFailureKind::other;
  }
}

// One transfer on a multi handle of its own, so that a stop from another thread wakes the wait
// at once (curl_multi_wakeup may be called from any thread) instead of at the next progress call.
class TransferRun {
 public:
  // `added_` stays false when either call fails, and run then reports CURLE_OUT_OF_MEMORY without
  // touching the multi handle.
  explicit TransferRun(CURL* curl) : curl_(curl), multi_(curl_multi_init()) {
    if (multi_ != nullptr) added_ = curl_multi_add_handle(multi_, curl_) == CURLM_OK;
  }
  ~TransferRun() {
    // The easy handle has to leave the multi handle before either of them is cleaned up.
    if (added_) curl_multi_remove_handle(multi_, curl_);
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
  }
  // A copy would remove and clean up the same handles a second time.
  TransferRun(const TransferRun&) = delete;
  TransferRun& operator=(const TransferRun&) = delete;

  // The transfer's result; CURLE_ABORTED_BY_CALLBACK with `stopped` set when `stop` ended it.
  CURLcode run(const std::stop_token& stop, bool& stopped) {
    if (!added_) return CURLE_OUT_OF_MEMORY;
    // Ends a wait in curl_multi_poll as soon as a stop is requested. Its destructor waits for a
    // callback running on another thread, so the multi handle is still there when the wakeup uses
    // it.
    const std::stop_callback wake(stop, [this] { curl_multi_wakeup(multi_); });
    for (;;) {
      int running = 0;
      if (curl_multi_perform(multi_, &running) != CURLM_OK) return CURLE_RECV_ERROR;
      // No running transfer means the only one is over, well or badly; its result lies in the
      // message queue.
      if (running == 0) {
        int left = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi_, &left)) {
          if (message->msg == CURLMSG_DONE) return message->data.result;
        }
        return CURLE_RECV_ERROR;
      }
      // Looked at after the transfer has had its turn, so one that finished in that same turn
      // keeps its result even if a stop was requested.
      if (stop.stop_requested()) {
        stopped = true;
        return CURLE_ABORTED_BY_CALLBACK;
      }
      // A second at most, so that the progress function still sees every second of a silent wait.
      if (curl_multi_poll(multi_, nullptr, 0, 1000, nullptr) != CURLM_OK) return CURLE_RECV_ERROR;
    }
  }

 private:
  CURL* curl_;
  CURLM* multi_;
  bool added_ = false;
};

}  // namespace

std::optional<std::string_view> HttpResponse::header(std::string_view name) const { return find_header(headers, name); }

// Returns the first match when a name occurs more than once, in any letter case. The view points
// into `headers` and must not outlive them.
std::optional<std::string_view> find_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (equals_ignoring_ascii_case(header.name, name)) return header.value;
  }
  return std::nullopt;
}

bool has_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  return std::ranges::any_of(headers,
                             [&](const HttpHeader& header) { return equals_ignoring_ascii_case(header.name, name); });
}

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) { initialise_curl_once(); }

// For callers that need only the message; the kind of the failure is dropped.
std::expected<HttpResponse, std::string> HttpClient::send(const HttpRequest& request) const {
  auto response = perform(request);
  if (!response) return std::unexpected(std::move(response.error().message));
  return std::move(*response);
}

// Any complete response is a success here, a 404 or 500 included; the failures are those of the
// transfer itself. Every call has its own handle and Transfer, so calls share only the client's
// options, which they just read.
std::expected<HttpResponse, HttpFailure> HttpClient::perform(const HttpRequest& request) const {
  const auto fail = [](std::string message, HttpFailureKind kind = HttpFailureKind::other) {
    return std::unexpected(HttpFailure{.kind = kind, .message = std::move(message)});
  };
  EasyHandle handle(curl_easy_init());
  if (!handle) return fail("could not start an HTTP request");
  CURL* curl = handle.get();
  std::array<char, CURL_ERROR_SIZE> error{};
  Transfer transfer{
      .curl = curl, .read_body = request.read_body, .max_body_bytes = options_.max_body_bytes, .stop = request.stop};
  if (request.on_body_chunk) transfer.on_body_chunk = &request.on_body_chunk;
  if (request.on_headers) transfer.on_headers = &request.on_headers;

  HeaderList header_list;
  for (const auto& header : request.headers) {
    const std::string line = header.name + ": " + header.value;
    // curl_slist_append copies the line and returns the head of the whole list. On failure it
    // returns null and leaves the old list alone, which header_list still owns and frees.
    curl_slist* extended = curl_slist_append(header_list.get(), line.c_str());
    if (extended == nullptr) return fail("could not build the request's headers");
    (void)header_list.release();  // now owned by `extended`
    // The old pointer had to be released first, or reset would free the list that `extended`
    // heads.
    header_list.reset(extended);
  }
  HeaderList connect_to;
  for (const auto& entry : options_.connect_to) {
    curl_slist* extended = curl_slist_append(connect_to.get(), entry.c_str());
    if (extended == nullptr) return fail("could not build the request's connection targets");
    (void)connect_to.release();
    connect_to.reset(extended);
  }

  // Also set for redirects below, so with https_only a redirect to an http address fails instead
  // of being followed.
  const char* protocols = options_.https_only ? "https" : "http,https";
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error.data());
  // Keeps libcurl from using signals for its timeouts, which a program with several threads needs.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  // With max_redirects at 0 a redirect is not an error: the 302 itself comes back as the response.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options_.max_redirects > 0 ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options_.max_redirects);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // The 2 asks that the certificate names the host of the URL, besides the check of its chain
  // above.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.certificate_authority.empty()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, options_.certificate_authority.c_str());
  }
  if (connect_to) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connect_to.get());
  // The request's own timeout wins over the client's.
  const auto total = request.timeout.value_or(options_.timeout);
  const auto timeout = static_cast<long>(total.count());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::min(options_.connect_timeout.value_or(total), total).count()));
  // With a speed limit, `total` bounds only the wait for the headers, through watch_transfer. The
  // body may then take longer than that as long as it keeps flowing, which a long streamed reply
  // needs. Without one, `total` covers the whole transfer.
  if (const auto& limit = options_.low_speed_limit) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limit->bytes_per_second);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limit->period.count()));
    transfer.headers_deadline = std::chrono::steady_clock::now() + total;
  } else {
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout);
  }
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watch_transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  // The progress function is off by default; without this line watch_transfer would not be called,
  // and the headers' deadline would have no effect.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  // Fewer, larger chunks for a receiver that handles each one.
  if (request.on_body_chunk) curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
  // An empty proxy string also overrides the proxy variables of the environment. When neither
  // option is set, libcurl goes by those variables.
  if (options_.no_proxy) {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
  } else if (!options_.proxy_url.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXY, options_.proxy_url.c_str());
  }
  if (!options_.user_agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, options_.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());
  if (!request.body.empty()) {
    // The explicit size lets a body hold NUL bytes. libcurl does not copy the data given below, so
    // request.body must stay unchanged until the transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  }
  // Tells libcurl to expect no body; with just the method's name changed, it would wait for the
  // bytes that Content-Length announces.
  if (request.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (request.method != (request.body.empty() ? "GET" : "POST")) {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, take_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  // A declared length over the cap is refused with the headers, before any byte of the body; a
  // body without one is cut off where it passes the cap (take_body).
  if (options_.max_body_bytes != 0) {
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.max_body_bytes));
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

  // Declared after the handle and the lists, so it is destroyed before them and detaches the
  // handle while they still exist.
  TransferRun run(curl);
  const CURLcode result = run.run(request.stop, transfer.stop_seen);
  // Both kinds of abort give the same result code, so the flags decide which message and kind the
  // caller gets.
  if (result == CURLE_ABORTED_BY_CALLBACK && transfer.stop_seen) {
    return fail("the request was stopped", HttpFailureKind::stopped);
  }
  if (result == CURLE_ABORTED_BY_CALLBACK && transfer.headers_timed_out) {
    return fail("Operation timed out after " + std::to_string(timeout) + " milliseconds without the response's headers",
                HttpFailureKind::timed_out);
  }
  // Must come before the general check: a body cut off by take_body ends as CURLE_WRITE_ERROR
  // without `stopped`, and would be reported there with libcurl's own words.
  if (transfer.body_too_long || result == CURLE_FILESIZE_EXCEEDED) {
    return fail("the response's body is longer than " + std::to_string(options_.max_body_bytes) + " bytes");
  }
  // A write error with `stopped` set is an end that read_body or a receiver asked for, so it
  // counts as success. The response then has the status and headers, and an empty body.
  if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && transfer.stopped)) {
    // The error buffer usually says more than the general text for the code, but libcurl may leave
    // it empty.
    return fail(std::string(error[0] != '\0' ? error.data() : curl_easy_strerror(result)), failure_kind(result));
  }
  return HttpResponse{.status = static_cast<int>(response_code(curl)),
                      .headers = std::move(transfer.headers),
                      .body = std::move(transfer.body)};
}

// The status is not looked at, so an error page that is valid JSON decodes like any other body.
std::expected<nlohmann::json, std::string> decode_json_body(const HttpResponse& response) {
  auto value = parse_strict_json(response.body, {});
  if (!value) return std::unexpected("error decoding response body: " + value.error());
  return value;
}

// The phrases are literals, so the returned view stays valid for good. A code that is not in the
// table, such as 299, gives the placeholder at the end.
std::string_view http_reason_phrase(int status) {
  static constexpr std::pair<int, std::string_view> phrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  for (const auto& [code, phrase] : phrases) {
    if (code == status) return phrase;
  }
  return "<unknown status code>";
}

}  // namespace pelmor::support
