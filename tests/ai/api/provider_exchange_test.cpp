/*
 * Checks how a provider's HTTP reply is read under a size cap and how a provider request is built,
 * authenticated and sent, using servers on the loopback interface. The reading tests call
 * read_response directly and make the peer misbehave: too long, cut short, silent or redirecting.
 * The sending tests go through send_provider_request to a Fake, which records what arrived, so
 * that both the reply and the bytes on the wire can be compared. Failures pass through
 * expect_error, which demands an error holding its code and nothing more. Where a request must be
 * refused before it is sent, the server's own list of requests has to stay empty.
 */
#include "ai/api/provider_exchange.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/ai_runtime.h"
#include "loopback_https_server.h"
#include "support/process_runner.h"

namespace pelmor::ai {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::LoopbackServer;
using test::RawHttpServer;

constexpr auto plain = LoopbackServer::Security::plain;

// The AI runtime's own client: no redirects followed, the agent of AI requests.
support::HttpClient ai_client(std::vector<std::string> connect_to = {}) {
  // Each connect_to entry has the form host:port:address:port and sends a connection for the first
  // pair to the second, while the URL and the Host header keep the original name. The default
  // empty list connects as the URL says.
  return support::HttpClient(ai_http_client_options({.connect_to = std::move(connect_to)}));
}

// The 10 s default keeps a hung test short. Tests that depend on the time-out pass their own
// value.
support::HttpRequest get(std::string url, std::chrono::milliseconds timeout = 10s) {
  return {.url = std::move(url), .timeout = timeout};
}

// A port on this machine where nothing listens.
int closed_port() {
  // The zeroed address asks for port 0, so bind makes the kernel pick a free port and getsockname
  // reads back which one. There is no listen call, and the socket is closed before the port is
  // returned, so a connection to it is refused.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(listener);
  // The socket address holds the port in network byte order, so it is converted before it goes
  // into a URL.
  return ntohs(address.sin_port);
}

// The ASSERT leaves this helper alone, not the calling test, so a caller carries on with its next
// check after a failure. It also guards the lines below, which read reply.error() and need a reply
// that failed.
void expect_error(const std::expected<ProviderReply, AiError>& reply, AiErrorCode code, const std::string& label) {
  ASSERT_FALSE(reply) << label << ": status " << reply->status;
  // Comparing the code's text first gives a readable message. The next line then compares the
  // whole error with a bare one of the same code, so any extra detail in it fails the test.
  EXPECT_EQ(reply.error().code.text(), code.text()) << label;
  EXPECT_EQ(reply.error(), ai_error(code)) << label << ": no detail, no diagnostics";
}

TEST(ProviderExchange, EachRequestKindHasItsTimeOut) {
  EXPECT_EQ(request_timeout(AiRequestKind::connection_test), 30s);
  EXPECT_EQ(request_timeout(AiRequestKind::commit_message), 120s);
  EXPECT_EQ(request_timeout(AiRequestKind::conflict_resolution), 300s);
  EXPECT_EQ(request_timeout(AiRequestKind::writing), 120s);
}

TEST(ReadResponse, ADeclaredLengthOverTheCapFailsBeforeAnyByteOfTheBody) {
  // The three caps are those of the sign-in, answer and catalogue replies. A declared length of
  // cap + 1 is the smallest one that must be refused.
  for (const std::size_t cap : {sign_in_reply_cap, answer_reply_cap, catalogue_reply_cap}) {
    // The body never comes: a reader that waited for it would stall until the time-out.
    RawHttpServer peer("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(cap + 1) + "\r\n\r\n",
                       RawHttpServer::After::wait_for_client);
    // With 60 s to spend, a reader that waited for the body would end with a time-out code instead
    // of response_too_large. The peer must also see the connection closed within 30 s, so the
    // reader may not keep it open after refusing.
    const auto reply = read_response(ai_client(), get(peer.url("/models"), 60s), cap);
    expect_error(reply, error_code::response_too_large, std::to_string(cap));
    EXPECT_TRUE(peer.client_closed_within(30s)) << cap;
  }
}

TEST(ReadResponse, KeepsABodyOfExactlyTheCapAndRefusesOneByteMore) {
  for (const std::size_t cap : {sign_in_reply_cap, answer_reply_cap, catalogue_reply_cap}) {
    LoopbackServer server(plain);
    // set_content sends a Content-Length equal to the cap, so this route tests that the limit is
    // inclusive for a declared length.
    server.server().Get("/exact", [cap](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(cap, 'x'), "application/json");
    });
    // Chunked, so that no length is declared: the reader stops as the body crosses the cap. The
    // offer is larger than what the two sockets' buffers can hold (32 MiB to receive and 4 MiB to
    // send at most here), so a reader that did not stop would take all of it.
    const std::size_t offered = cap + 64 * 1024 * 1024;
    // The server's thread adds to this counter while the test's thread reads it, hence the atomic.
    std::atomic<std::size_t> written{0};
    server.server().Get("/chunked", [&written, offered](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("application/json",
                                            [&written, offered](std::size_t, httplib::DataSink& sink) {
                                              const std::string chunk(16 * 1024, 'y');
                                              while (written < offered) {
                                                // A failed write means that the client has gone.
                                                // Returning false ends the reply there, so the
                                                // counter keeps just the bytes that the sink
                                                // accepted.
                                                if (!sink.write(chunk.data(), chunk.size())) return false;
                                                written += chunk.size();
                                              }
                                              sink.done();
                                              return true;
                                            });
    });
    const auto exact = read_response(ai_client(), get(server.url("/exact")), cap);
    ASSERT_TRUE(exact) << cap;
    EXPECT_EQ(exact->status, 200);
    EXPECT_EQ(exact->body.size(), cap);
    expect_error(read_response(ai_client(), get(server.url("/chunked")), cap), error_code::response_too_large,
                 "chunked " + std::to_string(cap));
    // With the buffer sizes above, a reader that stops at the cap leaves room for about cap + 36
    // MiB to be written, well under the cap + 64 MiB on offer. Reaching the full offer would mean
    // that the reader went on draining the body.
    EXPECT_LT(written.load(), offered) << cap;
  }
}

TEST(ReadResponse, TransportFailuresBecomeCodesWithoutDetail) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port()) + "/v1";
  expect_error(read_response(ai_client(), get(refused), answer_reply_cap), error_code::network, "refused");

  // The header promises 100 bytes but 11 come, so the part received must not be passed on as a
  // complete body.
  RawHttpServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"partial\":");
  expect_error(read_response(ai_client(), get(cut.url("/v1")), answer_reply_cap), error_code::network, "cut");
  // One whole 5-byte chunk arrives without the zero-size chunk that ends a chunked body. The
  // missing end marker is all that tells this reply from a complete one.
  RawHttpServer cut_chunked("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n");
  expect_error(read_response(ai_client(), get(cut_chunked.url("/v1")), answer_reply_cap), error_code::network,
               "cut chunked");

  test::SilentServer silent;
  const std::string stalled = "http://127.0.0.1:" + std::to_string(silent.port()) + "/v1";
  const auto started = std::chrono::steady_clock::now();
  expect_error(read_response(ai_client(), get(stalled, 300ms), answer_reply_cap), error_code::timeout, "stall");
  const auto waited = std::chrono::steady_clock::now() - started;
  // The lower bound shows that the call did not give up early. The upper one is loose on purpose,
  // so that a slow machine does not fail the test.
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 30s) << "the request's own time-out did not apply";
  // A time-out of zero has to mean that no time is left, not that there is no limit.
  expect_error(read_response(ai_client(), get(stalled, 0ms), answer_reply_cap), error_code::timeout, "no time");

  std::stop_source stop;
  // The stop comes after 100 ms, long before the request's 10 s time-out, so the expected code
  // tells a cancel from a time-out. The thread is declared after the stop source and therefore
  // joins before that source is destroyed.
  std::jthread canceller([&stop] {
    std::this_thread::sleep_for(100ms);
    stop.request_stop();
  });
  support::HttpRequest stoppable = get(stalled);
  stoppable.stop = stop.get_token();
  expect_error(read_response(ai_client(), stoppable, answer_reply_cap), error_code::operation_cancelled, "stopped");
}

TEST(ReadResponse, ARedirectIsTheReplyAndItsTargetHearsNothing) {
  LoopbackServer target(plain);
  target.server().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("{}", "application/json");
  });
  LoopbackServer provider(plain);
  const std::string location = target.url("/moved");
  provider.server().Get("/v1", [&location](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(location, 302);
  });
  // A redirect counts as a successful read with status 302, not as an error. The target has a
  // working route, so a client that followed the redirect would return 200 and leave a request in
  // the target's list.
  const auto reply = read_response(ai_client(), get(provider.url("/v1")), answer_reply_cap);
  ASSERT_TRUE(reply) << reply.error().code.text();
  EXPECT_EQ(reply->status, 302);
  EXPECT_TRUE(target.requests().empty());
}

TEST(ReplyRequestId, XRequestIdWinsAndAnUnsafeOneIsNone) {
  using Headers = std::vector<support::HttpHeader>;
  // Names match in any letter case, and x-request-id wins wherever it stands in the list. A tab or
  // a space is allowed in the value, but a control byte such as 0x01, DEL or a byte outside ASCII
  // makes the result empty. The fourth row shows that a refused x-request-id does not fall back to
  // request-id, even when that one is usable. An empty header gives an empty string, which is not
  // the same as no id.
  const struct {
    Headers headers;
    std::optional<std::string> id;
  } cases[] = {
      {{{"request-id", "r-2"}, {"X-Request-ID", "r-1"}}, "r-1"},
      {{{"Request-Id", "r-2"}}, "r-2"},
      {{{"x-request-id", "with space\tand tab"}}, "with space\tand tab"},
      {{{"x-request-id", "caf\xC3\xA9"}, {"request-id", "clean"}}, std::nullopt},
      {{{"x-request-id", "a\x7F"}}, std::nullopt},
      {{{"x-request-id", "a\x01"}}, std::nullopt},
      {{{"x-request-id", ""}}, ""},
      {{{"x-request-ids", "no"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& [headers, id] : cases) {
    EXPECT_EQ(reply_request_id(headers), id) << (headers.empty() ? "" : headers.front().value);
  }
}

// The handler captures this, so a Fake has to stay where it was built.
struct Fake {
  LoopbackServer server{plain};
  std::vector<httplib::Request> seen;
  std::mutex mutex;

  Fake() {
    // The pattern matches every path, so a test can use whichever URL its protocol needs. A GET
    // would find no route here.
    server.server().Post(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
      {
        // The handler runs on the server's thread, so the list is guarded while it grows. The lock
        // is released before the reply is filled in.
        const std::lock_guard lock(mutex);
        seen.push_back(request);
      }
      response.set_header("x-request-id", "req-7");
      response.set_content(R"({"ok":true})", "application/json");
    });
  }
};

EffectiveAiConfiguration bearer_config() {
  EffectiveAiConfiguration config;
  config.provider = AiProvider::open_ai;
  config.enabled = true;
  config.auth_mode = AiAuthMode::bearer;
  // The tab inside the value is deliberate: it is a legal header character and must reach the
  // server unchanged.
  config.extra_headers = {{"X-Team", "core\tteam"}};
  return config;
}

ProviderRequest post(std::string url) {
  return {.url = std::move(url), .headers = {{"Content-Type", "application/json"}}, .body = R"({"model":"m"})"};
}

TEST(SendProviderRequest, SendsTheKeyTheExtraHeadersAndTheBody) {
  Fake fake;
  const auto reply = send_provider_request(ai_client(), post(fake.server.url("/v1/chat/completions")), bearer_config(),
                                           "sk-test", OperationContext{}, {.timeout = 10s});
  ASSERT_TRUE(reply) << reply.error().code.text();
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, R"({"ok":true})");
  EXPECT_EQ(reply_request_id(reply->headers), "req-7");
  ASSERT_EQ(fake.seen.size(), 1u);
  EXPECT_EQ(fake.seen[0].get_header_value("Authorization"), "Bearer sk-test");
  EXPECT_EQ(fake.seen[0].get_header_value("X-Team"), "core\tteam");
  EXPECT_EQ(fake.seen[0].get_header_value("User-Agent"), "pelmor-ai");
  EXPECT_EQ(fake.seen[0].body, R"({"model":"m"})");
}

TEST(SendProviderRequest, ABodyOverTheExchangesCapIsRefused) {
  Fake fake;
  // The Fake's reply is 11 bytes long, so a cap of 5 refuses it. This shows that the option given
  // to the exchange reaches the reader.
  const auto reply = send_provider_request(ai_client(), post(fake.server.url("/v1")), bearer_config(), "k",
                                           OperationContext{}, {.timeout = 10s, .reply_cap = 5});
  expect_error(reply, error_code::response_too_large, "cap");
}

// Each row spoils one header or key and leaves the rest usable, so the code names the cause: a bad
// key gives api_key_invalid, a bad header name or value gives auth_header_invalid.
TEST(SendProviderRequest, SendsNothingWithAHeaderThatCouldBreakTheRequestLine) {
  const auto with_extra = [](std::string name, std::string value) {
    auto config = bearer_config();
    config.extra_headers = {{std::move(name), std::move(value)}};
    return config;
  };
  auto header_mode = bearer_config();
  header_mode.auth_mode = AiAuthMode::header;
  header_mode.auth_header = "x-api-key";
  // This row goes to a loopback address, which a signed request otherwise refuses with
  // endpoint_invalid. Expecting auth_header_invalid fixes the order: the headers are checked
  // before the host.
  auto signed_mode = with_extra("x-custom", "a\nb");
  signed_mode.provider = AiProvider::bedrock;
  signed_mode.auth_mode = AiAuthMode::aws_sig_v4;
  ProviderRequest bad_protocol_header = post("");
  // The explicit length of 5 keeps the NUL byte. Built from the literal alone, the string would
  // end before it and hold a valid value.
  bad_protocol_header.headers.push_back({"anthropic-version", std::string("2023\0", 5)});
  const struct {
    const char* label;
    EffectiveAiConfiguration config;
    std::string key;
    ProviderRequest request;
    AiErrorCode code;
  } cases[] = {
      {"CR LF in an extra value", with_extra("X-A", "v\r\nX-Injected: 1"), "k", post(""),
       error_code::auth_header_invalid},
      {"space in an extra name", with_extra("X A", "v"), "k", post(""), error_code::auth_header_invalid},
      {"colon in an extra name", with_extra("X-A:", "v"), "k", post(""), error_code::auth_header_invalid},
      {"DEL in an extra value", with_extra("X-A", "v\x7F"), "k", post(""), error_code::auth_header_invalid},
      {"LF in a bearer key", bearer_config(), "sk\r\nX-Injected: 1", post(""), error_code::api_key_invalid},
      {"LF in a header key", header_mode, "sk\n", post(""), error_code::api_key_invalid},
      {"LF in an extra value, signed", signed_mode, R"({"accessKeyId":"AKID","secretAccessKey":"secret"})", post(""),
       error_code::auth_header_invalid},
      {"NUL in a protocol header", bearer_config(), "k", bad_protocol_header, error_code::auth_header_invalid},
  };
  for (const auto& c : cases) {
    Fake fake;
    ProviderRequest request = c.request;
    // The URL is filled in here because each case gets a server of its own, whose port is not
    // known when the table is built.
    request.url = fake.server.url("/model/m/converse");
    expect_error(send_provider_request(ai_client(), request, c.config, c.key, OperationContext{}, {.timeout = 10s}),
                 c.code, c.label);
    EXPECT_TRUE(fake.server.requests().empty()) << c.label;
  }
}

TEST(SendProviderRequest, SignsWithSigV4OverTheExtraHeadersAsBotocoreDoes) {
  Fake fake;
  const std::string host = "bedrock-runtime.eu-west-2.amazonaws.com";
  const std::string port = std::to_string(fake.server.port());
  // The request must carry a Bedrock host name to be signed, yet it has to reach the Fake, so the
  // connection alone is turned to the loopback address.
  const auto client = ai_client({host + ":" + port + ":127.0.0.1:" + port});
  // The path holds an escape already. SigV4 encodes the path once more for services other than S3,
  // so %3A becomes %253A in the text that is signed, a step that a simpler path would not
  // exercise.
  const std::string url = "http://" + host + ":" + port + "/model/anthropic.claude-v2%3A1/converse";

  EffectiveAiConfiguration config;
  config.provider = AiProvider::bedrock;
  config.auth_mode = AiAuthMode::aws_sig_v4;
  // The names differ in letter case and are not in sorted order, while the signature needs them in
  // lower case and sorted: x-custom comes before x-team.
  config.extra_headers = {{"X-Team", "core"}, {"x-custom", "v"}};
  const std::string credential =
      R"({"accessKeyId":"AKIDEXAMPLE","secretAccessKey":"wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY","sessionToken":"TOKEN"})";
  const std::time_t at = 1'440'938'160;
  // The signature depends on the wall clock, so that is fixed to the time also given to the
  // reference signer. The monotonic clock stays real.
  const auto clocks = std::make_shared<const OperationClocks>(
      OperationClocks{.monotonic = [] { return std::chrono::steady_clock::now(); },
                      .wall = [at] { return std::chrono::system_clock::from_time_t(at); }});
  const ProviderRequest request = post(url);

  const auto reply = send_provider_request(client, request, config, credential, {.clocks = clocks}, {.timeout = 10s});
  ASSERT_TRUE(reply) << reply.error().code.text();
  ASSERT_EQ(fake.seen.size(), 1u);
  const auto& received = fake.seen[0];
  const std::string authorization = received.get_header_value("Authorization");
  // The text runs from the equals sign to the closing comma, so it pins the whole list: one signed
  // header more or less would fail.
  EXPECT_NE(authorization.find("SignedHeaders=content-type;host;x-amz-date;x-amz-security-token;x-custom;x-team,"),
            std::string::npos)
      << authorization;
  EXPECT_EQ(received.get_header_value("X-Amz-Security-Token"), "TOKEN");

  // The reference signer on the same request, credentials and time.
  const json input =
      json::array({{{"method", "POST"},
                    {"url", url},
                    {"headers", json::array({json::array({"Content-Type", "application/json"}),
                                             json::array({"X-Team", "core"}), json::array({"x-custom", "v"})})},
                    {"body", request.body},
                    {"service", "bedrock"},
                    {"region", "eu-west-2"},
                    {"time", at},
                    {"accessKeyId", "AKIDEXAMPLE"},
                    {"secretAccessKey", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"},
                    {"sessionToken", "TOKEN"}}});
  // The script reads a JSON array of requests from its standard input and answers with an array in
  // the same order, so the single result is at index 0. The region it is given matches the one in
  // the host name, as the configuration has no region of its own.
  const auto oracle =
      support::run_process({.argv = {"/usr/bin/python3", PELMOR_SIGV4_ORACLE}, .stdin_bytes = input.dump()});
  // A process that could not be run and one that ended in failure are separate outcomes, so each
  // is checked before the output is parsed.
  ASSERT_TRUE(oracle) << oracle.error().message;
  ASSERT_TRUE(oracle->succeeded()) << oracle->stderr_text();
  const json theirs = json::parse(oracle->stdout_bytes);
  EXPECT_EQ(authorization, theirs[0]["authorization"]);
  EXPECT_EQ(received.get_header_value("X-Amz-Date"), theirs[0]["x-amz-date"]);
}

TEST(SendProviderRequest, ASignedRequestNeedsAUsableCredentialAndABedrockHost) {
  Fake fake;
  EffectiveAiConfiguration config;
  config.provider = AiProvider::bedrock;
  config.auth_mode = AiAuthMode::aws_sig_v4;
  // Each call has one thing wrong. Here the credential is complete and the host is not Bedrock's;
  // in the next one the host is right and the credential is absent.
  expect_error(send_provider_request(ai_client(), post(fake.server.url("/model/m/converse")), config,
                                     R"({"accessKeyId":"AKID","secretAccessKey":"s"})", {}, {.timeout = 10s}),
               error_code::endpoint_invalid, "loopback host");
  expect_error(
      send_provider_request(ai_client(), post("https://bedrock-runtime.us-east-1.amazonaws.com/model/m/converse"),
                            config, std::nullopt, {}, {.timeout = 10s}),
      error_code::api_key_invalid, "no credential");
  EXPECT_TRUE(fake.server.requests().empty());
}

}  // namespace
}  // namespace pelmor::ai
