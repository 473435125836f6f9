/*
 * Checks the two network steps that come before a download: reading the release feed and probing
 * the package's address. check_update_from_endpoint is pointed at loopback servers that play the
 * feed, and gives an error, no update, or an UpdateRecord. ensure_download_url_reachable takes
 * such a record and reports whether its address answers. The servers keep the requests they
 * receive, so tests can also check headers, filled-in addresses and, where plain HTTP is involved,
 * that no request was made at all. Several cases bound how long a check waits and how much it
 * reads.
 */
#include "update/update_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "loopback_https_server.h"
#include "support/json_record.h"

namespace pelmor::update {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;

// Version 0.9.0 is the one the feeds below are compared with. The bundle type "unknown" ties the
// updater to no package format, so it looks for the plain "linux-x86_64" entry.
Updater test_updater(std::string current_version = "0.9.0") {
  Updater updater = make_updater(std::move(current_version), "unknown");
  updater.certificate_authority = test::test_certificate_authority();
  return updater;
}

// A feed that answers every request with one status and body.
struct Feed {
  explicit Feed(int status, std::string body = {}) {
    // The pattern matches any path, so a test can choose its address freely. Status and body are
    // captured by copy because the constructor's arguments are gone when a request comes in.
    server.server().Get(R"(/.*)", [status, body](const httplib::Request&, httplib::Response& response) {
      response.status = status;
      if (!body.empty()) response.set_content(body, "application/json");
    });
  }
  LoopbackServer server;
};

// The package address is a placeholder: the check copies it into the update and does not contact
// it.
std::string manifest(std::string_view version, std::string_view platform = "linux-x86_64") {
  return nlohmann::json{
      {"version", version},
      {"platforms", {{std::string(platform), {{"url", "https://127.0.0.1:1/pkg"}, {"signature", "sig"}}}}}}
      .dump();
}

TEST(UpdateCheck, ReadsTheFeedsAnswer) {
  struct Case {
    std::string name;
    int status;
    std::string body;
    std::optional<std::string> version;  // of the update found
    // Compared in full. An empty text means the check must succeed, with or without an update.
    std::string failure;                 // when none is given and this is not empty
  };
  const std::string not_fetched = "Could not fetch a valid release JSON from the remote";
  // The order of the checks shows in the rows. A missing platform entry is an error for 1.0.0 but
  // not for 0.9.0 or 0.8.9, since there is nothing to install. A missing url is an error even for
  // the older 0.1.0. A 500 answer is refused although its body is a valid manifest, and 0.9.0-rc.1
  // ranks below the running 0.9.0.
  const std::vector<Case> cases = {
      {"no content", 204, "", std::nullopt, ""},
      {"the same version without this platform", 200, manifest("0.9.0", "linux-x86_64-deb"), std::nullopt, ""},
      {"an older version without this platform", 200, manifest("0.8.9", "linux-x86_64-deb"), std::nullopt, ""},
      {"a pre-release of the running version", 200, manifest("0.9.0-rc.1"), std::nullopt, ""},
      {"a newer version", 200, manifest("0.9.1"), "0.9.1", ""},
      {"a leading v", 200, manifest("v1.0.0"), "1.0.0", ""},
      {"name for version", 200,
       R"({"name":"1.0.0","platforms":{"linux-x86_64":{"url":"https://h/p","signature":"s"}}})", "1.0.0", ""},
      {"one package for all", 200, R"({"version":"1.0.0","url":"https://h/p","signature":"s"})", "1.0.0", ""},
      {"only a bundle-specific entry", 200, manifest("1.0.0", "linux-x86_64-deb"), std::nullopt,
       "the platform `linux-x86_64` was not found in the response `platforms` object"},
      {"not found", 404, "", std::nullopt, not_fetched},
      {"server error", 500, manifest("1.0.0"), std::nullopt, not_fetched},
      {"no url", 200, R"({"version":"0.1.0"})", std::nullopt, "the `url` field was not set on the updater response"},
      {"no signature", 200, R"({"version":"1.0.0","url":"https://h/p"})", std::nullopt,
       "the `signature` field was not set on the updater response"},
      {"a bad date", 200, R"({"version":"1.0.0","pub_date":"yesterday","url":"u","signature":"s"})", std::nullopt,
       "invalid value for `pub_date`: the 'year' component could not be parsed"},
      {"no version", 200, R"({"url":"u","signature":"s"})", std::nullopt, "missing field `version`"},
      {"a bad version", 200, R"({"version":"1.0","url":"u","signature":"s"})", std::nullopt,
       "unexpected end of input while parsing minor version number"},
  };
  for (const auto& [name, status, body, version, failure] : cases) {
    SCOPED_TRACE(name);
    Feed feed(status, body);
    const auto found = check_update_from_endpoint(test_updater(), feed.server.url("/latest.json"));
    if (!failure.empty()) {
      ASSERT_FALSE(found.has_value());
      EXPECT_EQ(found.error(), failure);
      continue;
    }
    ASSERT_TRUE(found.has_value()) << found.error();
    // The result has two layers: the outer one tells success from failure, the inner one an update
    // from none.
    ASSERT_EQ(found->has_value(), version.has_value());
    if (version) {
      EXPECT_EQ((*found)->version, *version);
    }
  }
}

TEST(UpdateCheck, DescribesABodyThatIsNoJson) {
  Feed feed(200, "<html>no manifest</html>");
  const auto found = check_update_from_endpoint(test_updater(), feed.server.url("/latest.json"));
  ASSERT_FALSE(found.has_value());
  // Only the start is compared; what follows is the parser's own description.
  EXPECT_TRUE(found.error().starts_with("error decoding response body: ")) << found.error();
}

TEST(UpdateCheck, TheUpdateCarriesTheReleaseAndItsPackage) {
  // Two platforms are listed to show that the address and the signature are taken from the entry
  // of the running one.
  Feed feed(200, R"({"version":"1.0.0","notes":"Fixes","pub_date":"1970-01-01T00:01:00Z",
                     "platforms":{"linux-x86_64":{"url":"https://h/p.deb","signature":"c2ln"},
                                  "linux-aarch64":{"url":"https://h/arm","signature":"x"}}})");
  const auto found = check_update_from_endpoint(test_updater(), feed.server.url("/latest.json"));
  ASSERT_TRUE(found.has_value() && found->has_value()) << (found ? "none" : found.error());
  // The first dereference opens the expected, the second the optional inside it.
  const UpdateRecord& update = **found;
  EXPECT_EQ(update.current_version, "0.9.0");
  EXPECT_EQ(update.download_url, "https://h/p.deb");
  EXPECT_EQ(update.signature, "c2ln");
  // The time-out of the updater is handed on to the update, here its default.
  EXPECT_EQ(update.timeout, 20s);
  EXPECT_TRUE(update.headers.empty());
  EXPECT_EQ(support::write_json(available_update_from(update)),
            R"({"currentVersion":"0.9.0","version":"1.0.0","date":60,"body":"Fixes"})");
}

TEST(UpdateCheck, TheReplyGivesTheDateInUnixSecondsAndNullForWhatIsAbsent) {
  // Midnight of 1 January 1970 gives 0, which must stay distinct from the null of an absent date.
  // 01:00 at +01:00 is that same instant.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("pub_date":"1970-01-01T00:01:00Z",)",
       R"({"currentVersion":"0.9.0","version":"1.0.0","date":60,"body":null})"},
      {R"("pub_date":"1970-01-01T01:00:00+01:00",)",
       R"({"currentVersion":"0.9.0","version":"1.0.0","date":0,"body":null})"},
      {"", R"({"currentVersion":"0.9.0","version":"1.0.0","date":null,"body":null})"},
  };
  for (const auto& [date, reply] : cases) {
    // The date fragment brings its own trailing comma, so an empty one still leaves valid JSON.
    Feed feed(200, "{" + date + R"("version":"1.0.0","url":"https://h/p","signature":"s"})");
    const auto found = check_update_from_endpoint(test_updater(), feed.server.url("/latest.json"));
    ASSERT_TRUE(found.has_value() && found->has_value()) << date;
    EXPECT_EQ(support::write_json(available_update_from(**found)), reply);
  }
}

TEST(UpdateCheck, AsksForJsonAtTheAddressWithThePlaceholdersFilledIn) {
  // An answer of 204 means no update, which lets the check succeed without a manifest; the request
  // is what matters here.
  Feed feed(204);
  // {{word}} is no known placeholder and must be left as it is. Each name appears in both the path
  // and the query, since the two are escaped differently.
  const std::string endpoint = feed.server.url(
      "/{{current_version}}/{{target}}/{{arch}}/{{bundle_type}}/{{word}}"
      "?v={{current_version}}&t={{target}}&a={{arch}}&b={{bundle_type}}&w={{word}}");
  const auto found = check_update_from_endpoint(test_updater("0.9.0+b1"), endpoint);
  ASSERT_TRUE(found.has_value()) << found.error();
  const auto requests = feed.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The plus of "0.9.0+b1" becomes %2B, as a bare one in a query is often read as a space. The
  // braces of the unknown word are escaped in the path but stay in the query.
  EXPECT_EQ(requests[0].target,
            "/0.9.0%2Bb1/linux-x86_64/x86_64/unknown/%7B%7Bword%7D%7D"
            "?v=0.9.0%2Bb1&t=linux-x86_64&a=x86_64&b=unknown&w={{word}}");
  EXPECT_EQ(requests[0].headers.find("Accept")->second, "application/json");
  // The version stands in the header as it is, without the escaping used in the address.
  EXPECT_EQ(requests[0].headers.find("User-Agent")->second, "pelmor-updater/0.9.0+b1");
}

TEST(UpdateCheck, MakesNoRequestOfAFeedThatIsNotHttps) {
  LoopbackServer plain(LoopbackServer::Security::plain);
  // The feed would offer a newer version if it were asked, so a request that slipped through would
  // show as an update.
  plain.server().Get("/latest.json", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(manifest("9.0.0"), "application/json");
  });
  const auto found = check_update_from_endpoint(test_updater(), plain.url("/latest.json"));
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error(), "The configured updater endpoint must use a secure protocol like `https`.");
  // The refusal comes from the address alone, before any connection is used for a request.
  EXPECT_TRUE(plain.requests().empty());
}

TEST(UpdateCheck, ARedirectCannotTakeTheFeedToHttp) {
  // Declared before the secure server, whose handler refers to it, and so destroyed after it.
  LoopbackServer plain(LoopbackServer::Security::plain);
  plain.server().Get("/latest.json", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(manifest("9.0.0"), "application/json");
  });
  LoopbackServer secure;
  secure.server().Get("/latest.json", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(plain.url("/latest.json"), 302);
  });
  const auto found = check_update_from_endpoint(test_updater(), secure.url("/latest.json"));
  EXPECT_FALSE(found.has_value());
  // The first request was made and answered; the check stops at the redirect and does not follow
  // it.
  EXPECT_EQ(secure.requests().size(), 1u);
  EXPECT_TRUE(plain.requests().empty());
}

TEST(UpdateCheck, RefusesAnAddressThatIsNoFeedUrl) {
  // A scheme other than http or https fails with its own message, so it needs no server.
  const auto found = check_update_from_endpoint(test_updater(), "ftp://127.0.0.1/latest.json");
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error(), "Update feed URL must use http or https, got ftp.");
}

TEST(UpdateCheck, ASilentFeedFailsTheCheckAtTheTimeOut) {
  const test::SilentServer silent;
  Updater updater = test_updater();
  // Short enough to keep the test quick; the default would hold it up for 20 seconds.
  updater.timeout = 300ms;
  const auto found =
      check_update_from_endpoint(updater, "https://127.0.0.1:" + std::to_string(silent.port()) + "/latest.json");
  ASSERT_FALSE(found.has_value());
  // libcurl words the time-out by the step it ends: "Operation timed out after ..." while the
  // certificate store is still being read, "SSL connection timeout" once the handshake has begun.
  const std::string& error = found.error();
  EXPECT_TRUE(error.find("timed out") != std::string::npos || error.find("timeout") != std::string::npos) << error;
}

TEST(UpdateCheck, TheManifestIsReadUnderASizeCap) {
  // The cap is 1048576 bytes, the number named in the error text.
  constexpr std::size_t cap = 1024 * 1024;
  const std::string too_long = "the response's body is longer than 1048576 bytes";
  std::atomic<bool> finished{false};  // outlives the server's threads
  // Counts the bytes the server managed to hand over, to show how early the client stopped.
  std::atomic<std::size_t> streamed{0};
  LoopbackServer server;
  // 8 GiB declared, and not a byte of it sent: only the declared length can refuse it in time.
  test::serve_declared_body_never_sent(server.server(), "/declared.json", std::size_t{8} << 30, finished);
  server.server().Get("/endless.json", [&](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("application/json", [&](std::size_t, httplib::DataSink& sink) {
      // "[" and 65535 spaces make 64 KiB. The array is never closed, so the reader cannot finish
      // early on a complete document.
      static const std::string chunk = "[" + std::string(64 * 1024 - 1, ' ');
      // The write fails once the client has hung up, which ends the stream; the flag ends it too.
      if (finished.load() || !sink.write(chunk.data(), chunk.size())) return false;
      streamed += chunk.size();
      return true;
    });
  });
  std::string exact = manifest("1.0.0");
  // Spaces go in before the closing brace, which keeps the JSON valid. The manifest's own length
  // plus the padding comes to exactly the cap, so this body is the largest that may pass.
  exact.insert(exact.size() - 1, cap - exact.size(), ' ');
  server.server().Get("/exact.json", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(exact, "application/json");
  });

  Updater updater = test_updater();
  // A check that waited for the declared body would end at the time-out, with that error instead.
  updater.timeout = 30s;
  const auto declared = check_update_from_endpoint(updater, server.url("/declared.json"));
  ASSERT_FALSE(declared.has_value());
  EXPECT_EQ(declared.error(), too_long);

  const auto endless = check_update_from_endpoint(updater, server.url("/endless.json"));
  ASSERT_FALSE(endless.has_value());
  EXPECT_EQ(endless.error(), too_long);
  // Buffers in the sockets and in the server take in more than the client reads, so the bound is a
  // loose 16 MiB, which an endless stream would pass if the client kept reading.
  EXPECT_LT(streamed.load(), 16 * cap);

  const auto whole = check_update_from_endpoint(updater, server.url("/exact.json"));
  ASSERT_TRUE(whole.has_value() && whole->has_value()) << (whole ? "none" : whole.error());
  EXPECT_EQ((*whole)->version, "1.0.0");
  // Set before the server is destroyed, so that handlers still waiting on the flag can return.
  finished = true;
}

// Describes a package at the given address. The signature stays at its default, as the probe tests
// do not verify a package.
UpdateRecord update_at(const std::string& download_url) {
  return UpdateRecord{.current_version = "0.9.0",
                      .version = "1.0.0",
                      .download_url = download_url,
                      .timeout = 20s,
                      .certificate_authority = test::test_certificate_authority()};
}

TEST(DownloadProbe, AsksForOneByteAndTakesAnySuccess) {
  LoopbackServer server;
  server.server().Get("/partial", [](const httplib::Request&, httplib::Response& response) {
    response.status = 206;
    response.set_header("Content-Range", "bytes 0-0/100");
    response.set_content("x", "application/octet-stream");
  });
  // This route ignores the range and answers 200 with 1000 bytes, which the probe must accept as
  // readily as a 206.
  server.server().Get("/whole", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(1000, 'x'), "application/octet-stream");
  });
  server.server().Get("/missing", [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
  server.server().Get("/odd", [](const httplib::Request&, httplib::Response& response) { response.status = 599; });

  EXPECT_TRUE(ensure_download_url_reachable(update_at(server.url("/partial"))).has_value());
  EXPECT_TRUE(ensure_download_url_reachable(update_at(server.url("/whole"))).has_value());
  EXPECT_EQ(ensure_download_url_reachable(update_at(server.url("/missing"))).error(),
            "download URL responded with status 404 Not Found");
  EXPECT_EQ(ensure_download_url_reachable(update_at(server.url("/odd"))).error(),
            "download URL responded with status 599 <unknown status code>");

  const auto first = server.requests().front();
  EXPECT_EQ(first.target, "/partial");
  // Both ends of a byte range are included, so 0-0 asks for a single byte.
  EXPECT_EQ(first.headers.find("Range")->second, "bytes=0-0");
  EXPECT_EQ(first.headers.find("User-Agent")->second, "pelmor-updater-connectivity-check");
  EXPECT_EQ(first.headers.find("Accept")->second, "application/octet-stream");
}

TEST(DownloadProbe, KeepsTheUpdatesAcceptAndReplacesItsRange) {
  LoopbackServer server;
  server.server().Get("/pkg", [](const httplib::Request&, httplib::Response& response) { response.status = 206; });
  UpdateRecord update = update_at(server.url("/pkg"));
  // The lower-case name checks that the replacement ignores case: if "range" were kept beside the
  // probe's own header, the count below would be 2.
  update.headers = {{"Accept", "application/x-package"}, {"range", "bytes=5-"}};
  ASSERT_TRUE(ensure_download_url_reachable(update).has_value());
  const auto request = server.requests().at(0);
  EXPECT_EQ(request.headers.find("Accept")->second, "application/x-package");
  EXPECT_EQ(request.headers.count("Range"), 1u);
  EXPECT_EQ(request.headers.find("Range")->second, "bytes=0-0");
}

TEST(DownloadProbe, DoesNotReadTheBodyOfALargePackage) {
  LoopbackServer server;
  // 1 GiB, so that reading the body to its end would be unmistakable in the count.
  constexpr std::size_t size = std::size_t{1} << 30;
  std::atomic<std::size_t> written{0};
  // A server that ignores the range and sends the whole package.
  test::serve_large_body(server.server(), "/pkg", size, written);
  ASSERT_TRUE(ensure_download_url_reachable(update_at(server.url("/pkg"))).has_value());
  // The limit is 64 MiB and not one byte, because the server can fill buffers before it notices
  // that the client has gone.
  EXPECT_LT(written.load(), size / 16);
}

TEST(DownloadProbe, ReachesThePackageOnlyOverHttps) {
  LoopbackServer plain(LoopbackServer::Security::plain);
  // The route would answer with success, so the failure expected below can only be due to the
  // missing TLS.
  plain.server().Get("/pkg", [](const httplib::Request&, httplib::Response& response) { response.status = 206; });
  EXPECT_FALSE(ensure_download_url_reachable(update_at(plain.url("/pkg"))).has_value());
  EXPECT_TRUE(plain.requests().empty());
}

}  // namespace
}  // namespace pelmor::update
