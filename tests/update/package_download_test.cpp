/*
 * Downloads packages from a loopback server and checks both what download_update_package returns
 * and the events it reports on the way. A test registers a route, through serve, serve_chunked or
 * a handler of its own, then calls download, which turns each event into JSON text and appends it
 * to the shared events list. Chunk sizes depend on the transport, so most tests compare
 * event_outline, which folds the progress entries into one total. The list is not emptied between
 * downloads: a test that makes several must clear it or account for what is already there.
 */
#include "update/package_download.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "loopback_https_server.h"
#include "support/json_record.h"

namespace pelmor::update {
namespace {

using test::LoopbackServer;

class PackageDownload : public ::testing::Test {
 protected:
  // Fields not named here, such as the signature, keep their defaults. The test certificate
  // authority is what lets the client accept the loopback server's certificate, and the 20 seconds
  // keep a stuck transfer from hanging the run.
  UpdateRecord update_at(const std::string& path, std::vector<support::HttpHeader> headers = {}) const {
    return UpdateRecord{.version = "1.0.0",
                        .download_url = server.url(path),
                        .headers = std::move(headers),
                        .timeout = std::chrono::seconds(20),
                        .certificate_authority = test::test_certificate_authority()};
  }
  // The callback stores events as JSON text, so tests compare the wire form and not the C++ type.
  // The limit defaults to package_size_limit; the ceiling test passes a small one to reach it
  // cheaply.
  std::expected<std::string, std::string> download(const std::string& path, std::size_t size_limit = package_size_limit,
                                                   std::vector<support::HttpHeader> headers = {}) {
    return download_update_package(
        update_at(path, std::move(headers)), {.user_agent = "pelmor-test", .size_limit = size_limit},
        [this](const UpdateDownloadEvent& event) { events.push_back(support::write_json(event)); });
  }
  // The events with each Progress's length summed into one "Progress <total>" entry, in order.
  std::vector<std::string> event_outline() const {
    std::vector<std::string> outline;
    // The total runs across the whole list and is not reset by a Started event, so two downloads
    // without a clear between them would be added together.
    std::size_t total = 0;
    for (const auto& event : events) {
      const auto value = nlohmann::json::parse(event);
      if (value.at("event") == "Progress") {
        total += value.at("data").at("chunkLength").get<std::size_t>();
        // A new entry is pushed when the last one is not already a Progress entry, and then
        // overwritten with the sum. Chunks of 60 and 40 bytes first give "Progress 60", then
        // "Progress 100" in the same place. The other entries are JSON and start with a brace, so
        // the prefix cannot match them.
        if (outline.empty() || !outline.back().starts_with("Progress")) outline.push_back("Progress");
        outline.back() = "Progress " + std::to_string(total);
      } else {
        outline.push_back(event);
      }
    }
    return outline;
  }
  // The body and the header text are captured by copy because the handler runs after this method
  // has returned. An empty content_length leaves the header to the server library; otherwise the
  // text goes out as given, even when it is no number.
  void serve(const std::string& path, std::string body, std::string content_length = {}) {
    server.server().Get(path, [body, content_length](const httplib::Request&, httplib::Response& response) {
      if (!content_length.empty()) response.set_header("Content-Length", content_length);
      response.set_content(body, "application/octet-stream");
    });
  }
  // Chunked transfer announces no length by itself, so without content_length the client learns
  // the size when the body ends. With it, the header can disagree with what is sent.
  void serve_chunked(const std::string& path, std::string body, std::string content_length = {}) {
    server.server().Get(path, [body, content_length](const httplib::Request&, httplib::Response& response) {
      if (!content_length.empty()) response.set_header("Content-Length", content_length);
      response.set_chunked_content_provider(
          "application/octet-stream", [body](std::size_t offset, httplib::DataSink& sink) {
            // The library calls the provider again with the offset reached so far. A body of 250
            // bytes goes out as 100, 100 and 50, and the call at offset 250 ends the response
            // through done().
            if (offset >= body.size()) {
              sink.done();
              return true;
            }
            return sink.write(body.data() + offset, std::min<std::size_t>(100, body.size() - offset));
          });
    });
  }

  LoopbackServer server;
  // Events of every download in the test, as JSON, in the order they arrived.
  std::vector<std::string> events;
};

TEST(AnnouncedContentLength, ReadsOnlyAnUnsignedDecimalNumber) {
  // One leading plus is allowed, a second is not, and a sign without digits is no number. The
  // largest 64-bit value is still read, while one more gives no length instead of wrapping round
  // to 0. A missing header and an empty one end the same way.
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::uint64_t>>> cases = {
      {"100", 100},
      {"+42", 42},
      {"0", 0},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"12a", std::nullopt},
      {"-1", std::nullopt},
      {" 12", std::nullopt},
      {"++1", std::nullopt},
      {"18446744073709551616", std::nullopt},
  };
  for (const auto& [value, length] : cases) {
    EXPECT_EQ(announced_content_length(value), length) << value.value_or("(none)");
  }
}

TEST_F(PackageDownload, SendsStartedOnceAProgressPerChunkAndFinished) {
  const std::string body(100, 'p');
  serve("/package", body);
  const auto package = download("/package");
  ASSERT_TRUE(package.has_value()) << package.error();
  EXPECT_EQ(*package, body);
  EXPECT_EQ(event_outline(), (std::vector<std::string>{R"({"event":"Started","data":{"contentLength":100}})",
                                                       "Progress 100", R"({"event":"Finished"})"}));
  const auto requests = server.requests();
  // Exactly one request shows that the download neither probes the address first nor repeats
  // itself.
  ASSERT_EQ(requests.size(), 1u);
  // The update carries no Accept header here, so this is the default.
  EXPECT_EQ(requests[0].headers.find("Accept")->second, "application/octet-stream");
  EXPECT_EQ(requests[0].headers.find("User-Agent")->second, "pelmor-test");
}

TEST_F(PackageDownload, AnAcceptHeaderOfTheUpdateIsKept) {
  serve("/package", "x");
  // The name is given in lower case on purpose. Header names compare without regard to case, so a
  // default added beside it would make the count below 2.
  ASSERT_TRUE(download("/package", package_size_limit, {{"accept", "application/x-custom"}}).has_value());
  const auto requests = server.requests();
  const auto& headers = requests.at(0).headers;
  EXPECT_EQ(headers.count("Accept"), 1u);
  EXPECT_EQ(headers.find("Accept")->second, "application/x-custom");
}

TEST_F(PackageDownload, TheStartedLengthIsNullUnlessTheHeaderIsADecimalNumber) {
  serve_chunked("/none", std::string(250, 'n'));
  serve("/letters", std::string(12, 'l'), "12a");
  serve("/plus", std::string(42, 'p'), "+42");
  // "/none" is chunked and has no length header, "/letters" has one that is not a number, and
  // "+42" is read as 42 and reported without its sign. An unreadable length does not fail the
  // download.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/none", "null"}, {"/letters", "null"}, {"/plus", "42"}};
  for (const auto& [path, length] : cases) {
    // Without this, front() would still be the Started event of the first case.
    events.clear();
    const auto package = download(path);
    ASSERT_TRUE(package.has_value()) << path << ": " << package.error();
    ASSERT_FALSE(events.empty()) << path;
    EXPECT_EQ(events.front(), R"({"event":"Started","data":{"contentLength":)" + length + "}}") << path;
    // Entry 0 is Started and entry 1 holds all the progress, so its total must equal the bytes
    // returned: 250, 12 and 42.
    EXPECT_EQ(event_outline().at(1), "Progress " + std::to_string(package->size())) << path;
    EXPECT_EQ(events.back(), R"({"event":"Finished"})") << path;
  }
}

// No Started event is expected either: with no bytes received, Finished is the whole sequence.
TEST_F(PackageDownload, AnEmptyBodyOnlyFinishes) {
  serve("/empty", "");
  const auto package = download("/empty");
  ASSERT_TRUE(package.has_value()) << package.error();
  EXPECT_EQ(*package, "");
  EXPECT_EQ(events, std::vector<std::string>{R"({"event":"Finished"})"});
}

TEST_F(PackageDownload, AFailingStatusIsNamedInBackquotesWithoutAnEvent) {
  server.server().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("no such package", "text/plain");
  });
  // 599 has no registered reason phrase, so the error text must fall back to a placeholder where
  // 404 has "Not Found".
  server.server().Get("/odd", [](const httplib::Request&, httplib::Response& response) { response.status = 599; });
  EXPECT_EQ(download("/missing"), std::unexpected(std::string("`Download request failed with status: 404 Not Found`")));
  EXPECT_EQ(download("/odd"),
            std::unexpected(std::string("`Download request failed with status: 599 <unknown status code>`")));
  // One check covers both downloads, as the list was not cleared between them. The 404 answer's
  // own body must not be counted as progress.
  EXPECT_TRUE(events.empty());
}

TEST_F(PackageDownload, ACutConnectionFailsWithTheClientsTextAndNoFinished) {
  server.server().Get("/cut", [](const httplib::Request&, httplib::Response& response) {
    // The length is declared as 1000. The first call, at offset 0, sends 500 bytes, and the next,
    // at offset 500, returns false, which makes the server drop the connection.
    response.set_content_provider(1000, "application/octet-stream",
                                  [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset > 0) return false;  // the connection goes after half the body
                                    const std::string half(500, 'c');
                                    return sink.write(half.data(), half.size());
                                  });
  });
  const auto package = download("/cut");
  ASSERT_FALSE(package.has_value());
  // 1000 announced less 500 received leaves 500. Only this fragment is matched, since the words
  // around it belong to the client library.
  EXPECT_NE(package.error().find("500 bytes remaining"), std::string::npos) << package.error();
  EXPECT_EQ(event_outline(),
            (std::vector<std::string>{R"({"event":"Started","data":{"contentLength":1000}})", "Progress 500"}));
}

// The limit is enforced at two points. An announced 2000 bytes is refused from the header, before
// any event. An unannounced body is refused while it arrives: ten pieces of 100 bytes fill the
// limit of 1000, and the eleventh would pass it.
TEST_F(PackageDownload, APackageOverTheCeilingIsRefusedBeforeItIsHeld) {
  serve("/announced", std::string(2000, 'a'));
  serve_chunked("/unannounced", std::string(2000, 'u'));
  const std::string refused = "The update package is larger than 1000 bytes, the most the program accepts.";
  EXPECT_EQ(download("/announced", 1000), std::unexpected(refused));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(download("/unannounced", 1000), std::unexpected(refused));
  EXPECT_EQ(event_outline(),
            (std::vector<std::string>{R"({"event":"Started","data":{"contentLength":null}})", "Progress 1000"}));
  events.clear();
  // The limit is inclusive: a body of exactly 1000 bytes passes.
  serve("/exact", std::string(1000, 'e'));
  EXPECT_TRUE(download("/exact", 1000).has_value());
}

TEST_F(PackageDownload, ABodyThatDisagreesWithItsAnnouncedLengthIsRefused) {
  // The chunked framing ends properly after 42 bytes, so the transfer itself looks complete and
  // the comparison with the announced 50 has to catch the difference.
  serve_chunked("/short", std::string(42, 's'), "50");
  const auto package = download("/short");
  ASSERT_FALSE(package.has_value());
  EXPECT_EQ(package.error(), "The update package's server announced 50 bytes but sent 42.");
  // The progress of the 42 bytes may already have been reported, but a refused package must not
  // end in Finished.
  EXPECT_NE(events.back(), R"({"event":"Finished"})");
}

}  // namespace
}  // namespace pelmor::update
