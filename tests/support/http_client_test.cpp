/*
 * Checks HttpClient from the outside: tests start small servers on the loopback address, send a
 * request and compare the answer or the failure with what the server saw. Handlers are registered
 * on a LoopbackServer, and its requests() or a count of the bytes written shows how far the client
 * went. SilentServer and RawHttpServer serve the cases of missing or incomplete answers. The byte
 * counts and flags that handlers share with a test are atomic or guarded by a mutex. The last two
 * tests need no server and check the helpers for status phrases and JSON bodies.
 */
#include "http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "loopback_https_server.h"

namespace pelmor::support {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;

// Sets the test authority last, so it replaces one given in `options`, while every other option
// stays as the caller chose it. A default client does not accept the certificate of a
// LoopbackServer, so tests that expect an answer over TLS go through here.
HttpClient trusting_client(HttpClientOptions options = {}) {
  options.certificate_authority = test::test_certificate_authority();
  return HttpClient(std::move(options));
}

TEST(HttpClient, SendsTheRequestAndGivesTheResponseOfAVerifiedServer) {
  LoopbackServer feed;
  // Sends the request's Accept header back in a header of its own, so that the response proves
  // what was sent.
  feed.server().Get("/feed", [](const httplib::Request& request, httplib::Response& response) {
    // 201 and not 200, so that a client that merely assumed success would be noticed.
    response.status = 201;
    response.set_header("X-Seen-Accept", request.get_header_value("Accept"));
    response.set_content("{\"a\":1}", "application/json");
  });
  const auto client = trusting_client({.user_agent = "pelmor-test/1"});
  const auto response = client.send({.url = feed.url("/feed"), .headers = {{"Accept", "application/json"}}});
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->status, 201);
  // Asked for in lower case although the server wrote X-Seen-Accept: header names match whatever
  // their case.
  EXPECT_EQ(response->header("x-seen-accept"), "application/json");
  EXPECT_EQ(response->body, "{\"a\":1}");
  EXPECT_EQ(decode_json_body(*response), nlohmann::json({{"a", 1}}));
  // An ASSERT, because the next line reads the first element and must not run on an empty list.
  ASSERT_EQ(feed.requests().size(), 1u);
  EXPECT_EQ(feed.requests()[0].headers.find("User-Agent")->second, "pelmor-test/1");
}

TEST(HttpClient, RefusesAServerItsCertificateAuthoritiesDoNotVouchFor) {
  LoopbackServer feed;
  feed.server().Get("/feed", [](const httplib::Request&, httplib::Response& response) { response.status = 200; });
  // A client with default options knows nothing of the test authority.
  const auto response = HttpClient().send({.url = feed.url("/feed")});
  ASSERT_FALSE(response.has_value());
  EXPECT_NE(response.error().find("certificate"), std::string::npos) << response.error();
  // The handler would have answered 200, so an empty list shows that the client gave up before it
  // sent its request.
  EXPECT_TRUE(feed.requests().empty());
}

TEST(HttpClient, HttpsOnlyRefusesHttpAlsoAsARedirectTarget) {
  // Declared before the secure server, whose handler refers to it, and so destroyed after it.
  LoopbackServer plain(LoopbackServer::Security::plain);
  plain.server().Get("/feed", [](const httplib::Request&, httplib::Response& response) { response.status = 200; });
  LoopbackServer secure;
  secure.server().Get("/moved", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(plain.url("/feed"), 302);
  });
  const auto client = trusting_client({.https_only = true});

  EXPECT_FALSE(client.send({.url = plain.url("/feed")}).has_value());
  const auto redirected = client.send({.url = secure.url("/moved")});
  EXPECT_FALSE(redirected.has_value());
  // The redirect itself was fetched and only its target refused: one request at the secure server
  // and none at the plain one, for the direct attempt and the redirected one together.
  EXPECT_EQ(secure.requests().size(), 1u);
  EXPECT_TRUE(plain.requests().empty());

  // Without the restriction the same redirect is followed.
  const auto followed = trusting_client().send({.url = secure.url("/moved")});
  ASSERT_TRUE(followed.has_value()) << followed.error();
  EXPECT_EQ(followed->status, 200);
  // The restricted client left this count at 0, so the one request comes from the client that may
  // follow to HTTP.
  EXPECT_EQ(plain.requests().size(), 1u);
}

TEST(HttpClient, FollowsRedirectsUpToTheLimitAndAnswersWithTheLastResponse) {
  LoopbackServer server;
  // Each hop leads to the number below it and 0 is the end, so /hop/3 takes exactly three
  // redirects: to 2, to 1 and to 0.
  server.server().Get(R"(/hop/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
    const int hop = std::stoi(request.matches[1]);
    if (hop == 0) {
      response.set_header("X-Last", "yes");
      response.set_content("end", "text/plain");
      return;
    }
    response.set_header("X-Hop", std::to_string(hop));
    response.set_redirect(server.url("/hop/" + std::to_string(hop - 1)), 302);
  });
  const auto client = trusting_client({.max_redirects = 3});
  const auto three = client.send({.url = server.url("/hop/3")});
  ASSERT_TRUE(three.has_value()) << three.error();
  EXPECT_EQ(three->body, "end");
  EXPECT_EQ(three->header("X-Last"), "yes");
  // Only the redirects carry X-Hop, so finding it here would mean that headers of earlier answers
  // stay in the final one.
  EXPECT_FALSE(three->header("X-Hop").has_value());
  // One redirect over the limit is a failure; the client does not hand back the last redirect as
  // an answer.
  EXPECT_FALSE(client.send({.url = server.url("/hop/4")}).has_value());
}

TEST(HttpClient, WithoutTheBodyEndsAtTheHeadersOfEvenALargeResponse) {
  LoopbackServer server;
  // 1 GiB, far more than the socket buffers on both sides hold, so a client that read on would
  // show in `written`.
  constexpr std::size_t size = std::size_t{1} << 30;
  std::atomic<std::size_t> written{0};
  test::serve_large_body(server.server(), "/package", size, written);
  const auto response = trusting_client().send({.url = server.url("/package"), .read_body = false});
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_TRUE(response->body.empty());
  // The length is the one the server announced, although no body was kept.
  EXPECT_EQ(response->header("Content-Length"), std::to_string(size));
  // The bound is 64 MiB and not zero, because the server may write into the buffers before it
  // notices that the client has gone.
  EXPECT_LT(written.load(), size / 16);
}

TEST(HttpClient, ABodyOverTheCapFailsTheRequestWithoutReadingItAll) {
  LoopbackServer server;
  constexpr std::size_t size = std::size_t{1} << 30;
  std::atomic<std::size_t> written{0};
  test::serve_large_body(server.server(), "/image", size, written);
  server.server().Get("/small", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(1024, 'x'), "image/png");
  });
  // The cap equals the size of /small to the byte, so the two requests test both sides of it.
  const auto client = trusting_client({.max_body_bytes = 1024});
  const auto capped = client.send({.url = server.url("/image")});
  ASSERT_FALSE(capped.has_value());
  EXPECT_EQ(capped.error(), "the response's body is longer than 1024 bytes");
  EXPECT_LT(written.load(), size / 16);
  // A body of exactly 1024 bytes passes: only a longer one is refused.
  const auto exact = client.send({.url = server.url("/small")});
  ASSERT_TRUE(exact.has_value()) << exact.error();
  EXPECT_EQ(exact->body.size(), 1024u);
}

// A declared length over the cap is refused with the headers: this body never comes at all.
TEST(HttpClient, ADeclaredLengthOverTheCapIsRefusedBeforeTheBody) {
  std::atomic<bool> finished{false};  // outlives the server's threads
  LoopbackServer server;
  test::serve_declared_body_never_sent(server.server(), "/declared", std::size_t{8} << 30, finished);
  // A client that waited for the body would end at its time-out, with that error instead.
  const auto capped = trusting_client({.timeout = 30s, .max_body_bytes = 1024}).send({.url = server.url("/declared")});
  // Set before the checks, since a failing ASSERT leaves the test at once.
  finished = true;
  ASSERT_FALSE(capped.has_value());
  EXPECT_EQ(capped.error(), "the response's body is longer than 1024 bytes");
}

TEST(HttpClient, ASilentServerFailsTheRequestAtTheTimeOut) {
  const test::SilentServer silent;
  const auto client = trusting_client({.timeout = 300ms});
  const auto response = client.send({.url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/feed"});
  ASSERT_FALSE(response.has_value());
  // libcurl words it by the step the time ran out in: the connection, the handshake or the transfer.
  const auto& error = response.error();
  EXPECT_TRUE(error.contains("timed out") || error.contains("timeout")) << error;
}

TEST(HttpClient, AStopEndsAWaitingRequestAtOnceAndTellsItApartFromATimeOut) {
  const test::SilentServer silent;
  // Far longer than the 100 ms until the stop, so a request that ignored the stop would end as
  // timed_out and fail the check of the kind.
  const auto client = trusting_client({.timeout = 30s});
  const auto url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/feed";
  std::stop_source stop;
  // Declared after `stop`, so the thread is joined before the source it uses is destroyed.
  std::jthread stopper([&] {
    std::this_thread::sleep_for(100ms);
    stop.request_stop();
  });
  // perform gives a failure with its kind, where the error of send is only text.
  const auto stopped = client.perform({.url = url, .stop = stop.get_token()});
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().kind, HttpFailureKind::stopped);

  // The same address without a stop token, and with a time-out of the request's own: now the kind
  // has to be timed_out.
  const auto timed_out = client.perform({.url = url, .timeout = 200ms});
  ASSERT_FALSE(timed_out.has_value());
  EXPECT_EQ(timed_out.error().kind, HttpFailureKind::timed_out) << timed_out.error().message;
}

// A server that was never reached (the avatar look-ups leave such a host alone for a while) is
// told apart from one reached that then failed the exchange.
TEST(HttpClient, AServerNotReachedIsToldApartFromOneThatFailedTheExchange) {
  // A port bound and let go: nothing listens there, so connecting is refused.
  int refused = 0;
  {
    const test::SilentServer probe;
    refused = probe.port();
  }
  // This server accepts the TCP connection and then cannot take part in the TLS handshake, so it
  // counts as reached and the kind is `other`.
  LoopbackServer plain(LoopbackServer::Security::plain);
  const struct {
    std::string server;
    std::string url;
    HttpFailureKind kind;
  } cases[] = {
      {"refusing connections", "http://127.0.0.1:" + std::to_string(refused) + "/", HttpFailureKind::unreachable},
      {"speaking plain HTTP to a TLS client", "https://127.0.0.1:" + std::to_string(plain.port()) + "/",
       HttpFailureKind::other},
  };
  for (const auto& c : cases) {
    // With no proxy in between, a refused connection is the answer of the address itself. The
    // client needs no test authority, as neither case gets as far as a certificate.
    const auto answer = HttpClient({.timeout = 2s, .no_proxy = true}).perform({.url = c.url});
    ASSERT_FALSE(answer.has_value()) << c.server;
    EXPECT_EQ(answer.error().kind, c.kind) << c.server << ": " << answer.error().message;
  }
}

TEST(HttpClient, HandsTheBodyToItsReceiverChunkByChunkWithTheFinalHead) {
  LoopbackServer server;
  constexpr std::size_t size = std::size_t{4} << 20;
  std::atomic<std::size_t> written{0};
  test::serve_large_body(server.server(), "/package", size, written);
  // The redirect comes first so that the receiver can be checked for seeing only the final answer:
  // neither its 302 nor its X-Hop may show up below.
  server.server().Get("/moved", [&](const httplib::Request&, httplib::Response& response) {
    response.set_header("X-Hop", "1");
    response.set_redirect(server.url("/package"), 302);
  });
  std::size_t received = 0;
  std::size_t chunks = 0;
  std::vector<int> statuses;
  // The receiver must return true for the transfer to go on; the next test covers false.
  const auto response = trusting_client().send(
      {.url = server.url("/moved"), .on_body_chunk = [&](const HttpResponse& head, std::string_view chunk) {
         statuses.push_back(head.status);
         EXPECT_EQ(head.header("Content-Length"), std::to_string(size));
         EXPECT_FALSE(head.header("X-Hop").has_value());
         received += chunk.size();
         ++chunks;
         return true;
       }});
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->status, 200);
  // Bytes given to a receiver are not collected in the body as well.
  EXPECT_TRUE(response->body.empty());
  EXPECT_EQ(received, size);
  // More than one call for the 4 MiB shows that the body is passed on as it comes and not gathered
  // first.
  EXPECT_GT(chunks, 1u);
  // One 200 for each call, so the redirect's status never reached the receiver.
  EXPECT_EQ(statuses, std::vector<int>(chunks, 200));
}

TEST(HttpClient, AReceiverThatSaysNoEndsTheTransferWithTheResponseSoFar) {
  LoopbackServer server;
  constexpr std::size_t size = std::size_t{1} << 30;
  std::atomic<std::size_t> written{0};
  test::serve_large_body(server.server(), "/package", size, written);
  std::size_t calls = 0;
  const auto response = trusting_client().send(
      {.url = server.url("/package"), .on_body_chunk = [&](const HttpResponse&, std::string_view) {
         // Counted to show that the receiver is not asked again once it has returned false.
         ++calls;
         return false;
       }});
  // Ending a transfer this way is no failure: the status and headers come back as usual.
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(calls, 1u);
  EXPECT_LT(written.load(), size / 16);
}

TEST(HttpClient, AReceiverOfTheHeadersMayEndTheTransferBeforeAnyByteOfTheBody) {
  // Headers that announce a body which never comes: only a transfer ended at the headers returns.
  test::RawHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nX-A: b\r\n\r\n",
                             test::RawHttpServer::After::wait_for_client);
  std::vector<int> statuses;
  const auto response = HttpClient().send({.url = server.url("/x"),
                                           .on_headers =
                                               [&](const HttpResponse& head) {
                                                 statuses.push_back(head.status);
                                                 // The server sends "X-A: b", so the comparison gives
                                                 // false and ends the transfer. It also proves that
                                                 // the headers are already readable at this point.
                                                 return head.header("x-a") != "b";
                                               },
                                           .timeout = 10s});
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_TRUE(response->body.empty());
  EXPECT_EQ(response->header("Content-Length"), "1000");
  // Exactly one call, with the status of the only answer.
  EXPECT_EQ(statuses, std::vector<int>{200});
  // The server waits for the client, so this shows that the connection was really closed and not
  // kept open for the rest of the body.
  EXPECT_TRUE(server.client_closed_within(30s));

  // The other outcome: a receiver that returns true lets the body be read and collected as usual.
  LoopbackServer full;
  full.server().Get("/y",
                    [](const httplib::Request&, httplib::Response& reply) { reply.set_content("abc", "text/plain"); });
  const auto read =
      trusting_client().send({.url = full.url("/y"), .on_headers = [](const HttpResponse&) { return true; }});
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->body, "abc");
}

// A body that keeps its pace may outlast the time-out; one too slow, or headers too late, may not.
TEST(HttpClient, ALowSpeedLimitGuardsTheBodyAndTheTimeOutTheHeaders) {
  LoopbackServer server;
  // Makes a handler whose body is `chunks` pieces of `chunk` bytes with a pause before each. The
  // inner lambdas copy the values, since they run long after this call has returned.
  const auto pace = [](std::size_t chunk, std::size_t chunks, std::chrono::milliseconds pause) {
    return [=](const httplib::Request&, httplib::Response& response) {
      // The full length is announced up front, and httplib calls the provider again until that
      // many bytes are written.
      response.set_content_provider(chunk * chunks, "application/octet-stream",
                                    [=](std::size_t, std::size_t, httplib::DataSink& sink) {
                                      std::this_thread::sleep_for(pause);
                                      const std::string bytes(chunk, 'x');
                                      return sink.write(bytes.data(), bytes.size());
                                    });
    };
  };
  // The body goes on for longer than the time-out after its headers: the server's pauses alone
  // add up to more. The time-out is a ceiling a loaded machine sends the headers well within.
  constexpr auto timeout = 2s;
  // 30 pieces of 16 KiB with 100 ms before each: 491520 bytes in about 3 s, roughly 160 KiB a
  // second, against a time-out of 2 s.
  server.server().Get("/steady", pace(16 * 1024, 30, 100ms));
  // 10 bytes every 200 ms; the whole body would take about 20 s, so the client has to give up long
  // before its end.
  server.server().Get("/trickle", pace(10, 100, 200ms));
  // Headers held back until the test is done: nothing but the time-out can end this request.
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  server.server().Get("/late", [&](const httplib::Request&, httplib::Response& response) {
    std::unique_lock lock(mutex);
    // Waits at most 60 s, so the server's thread comes free even if `done` is never set.
    changed.wait_for(lock, 60s, [&] { return done; });
    response.set_content("late", "text/plain");
  });
  // The window is wide enough that a busy machine's stall of the server for a second or two still
  // leaves the steady body above the limit, while the trickle's 50 bytes a second stay under it.
  const auto client = trusting_client({.timeout = timeout, .low_speed_limit = LowSpeedLimit{1024, 5s}});
  std::size_t received = 0;
  // The time is taken from the first chunk, to leave the wait for the headers out. After that
  // chunk 29 pauses of 100 ms remain, about 2.9 s, which is more than the 2 s checked below.
  std::optional<std::chrono::steady_clock::time_point> first_chunk;
  const auto steady = client.send({.url = server.url("/steady"), .on_body_chunk = [&](const auto&, auto chunk) {
                                     if (!first_chunk) first_chunk = std::chrono::steady_clock::now();
                                     received += chunk.size();
                                     return true;
                                   }});
  ASSERT_TRUE(steady.has_value()) << steady.error();
  EXPECT_EQ(received, 30u * 16 * 1024);
  // Guards the dereference in the next line.
  ASSERT_TRUE(first_chunk);
  EXPECT_GT(std::chrono::steady_clock::now() - *first_chunk, timeout) << "the body did not outlast the time-out";

  const auto trickle = client.send({.url = server.url("/trickle")});
  ASSERT_FALSE(trickle.has_value());
  EXPECT_NE(trickle.error().find("too slow"), std::string::npos) << trickle.error();

  // A client of its own, with a time-out shorter than its low-speed window of 1 s, so the time-out
  // is what ends the request and its 300 ms appear in the message.
  const auto late = trusting_client({.timeout = 300ms, .low_speed_limit = LowSpeedLimit{1024, 1s}})
                        .send({.url = server.url("/late")});
  {
    // Changed under the lock, so that the handler cannot miss it between testing `done` and going
    // to sleep. This comes before the checks, as a failing ASSERT would otherwise leave the
    // handler waiting.
    const std::lock_guard lock(mutex);
    done = true;
  }
  changed.notify_all();
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error(), "Operation timed out after 300 milliseconds without the response's headers");
}

TEST(HttpClient, NamesStatusesByTheirStandardPhrase) {
  EXPECT_EQ(http_reason_phrase(200), "OK");
  EXPECT_EQ(http_reason_phrase(206), "Partial Content");
  EXPECT_EQ(http_reason_phrase(404), "Not Found");
  EXPECT_EQ(http_reason_phrase(503), "Service Unavailable");
  // 299 and 599 lie in valid ranges but have no standard phrase; they get this fixed text and not
  // an empty string.
  EXPECT_EQ(http_reason_phrase(299), "<unknown status code>");
  EXPECT_EQ(http_reason_phrase(599), "<unknown status code>");
}

TEST(HttpClient, DescribesABodyThatIsNoJson) {
  // The status is 200, so the failure comes from the body alone.
  const auto decoded = decode_json_body(HttpResponse{.status = 200, .body = "<html>"});
  ASSERT_FALSE(decoded.has_value());
  // Compares only the beginning, since what follows describes the particular parse error.
  EXPECT_TRUE(decoded.error().starts_with("error decoding response body: ")) << decoded.error();
}

}  // namespace
}  // namespace pelmor::support
