// The OpenRouter sign-in end to end: a browser stand-in follows the authorisation address back to
// the loopback listener, and OpenRouter's key exchange is a TLS server on loopback that the AI
// client reaches under the official host name.
#include "ai/commands/openrouter_sign_in.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai_commands_fixture.h"
#include "loopback_https_server.h"
#include "support/crypto.h"
#include "support/loopback_socket.h"
#include "support/url.h"

namespace pelmor::ai {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using pelmor::test::LoopbackServer;

constexpr std::string_view the_message = "Signed in to OpenRouter. You may close this page.";
constexpr std::string_view official_endpoint = "https://openrouter.ai/api/v1";

// Never reports the answer as complete, so reading isn't cut short by this check and goes on until
// the connection ends or a limit is reached.
bool whole_answer(std::string_view) { return false; }

// Gives the decoded value of the first parameter with this name, or an empty string if there is
// none. The address must be one that parses.
std::string query_value(std::string_view url, std::string_view name) {
  const std::string query = support::parse_url(url)->query.value_or("");
  std::string_view rest = query;
  while (!rest.empty()) {
    const std::string_view pair = rest.substr(0, rest.find('&'));
    // The equals sign is part of the match, so looking for code_challenge doesn't stop at
    // code_challenge_method.
    if (pair.starts_with(std::string(name) + "=")) {
      std::string value(pair.substr(name.size() + 1));
      // Plus signs become spaces before percent-decoding. The other way round, an encoded %2B
      // would first become a plus and then wrongly a space.
      for (char& c : value) c = c == '+' ? ' ' : c;
      return support::percent_decoded(value);
    }
    // Skips the pair and the ampersand after it. The last pair has no ampersand, so the length is
    // capped at what is left.
    rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
  }
  return {};
}

// OpenRouter's key exchange: answers with `status` and `body`, keeping what it was sent.
struct FakeOpenRouter {
  std::mutex mutex;
  int status = 200;
  std::string body = R"({"key":"sk-or-v1-issued","user_id":"u"})";
  std::vector<std::string> bodies;
  // Declared last, so it is destroyed before the mutex and the strings its handler uses.
  LoopbackServer server;

  FakeOpenRouter() {
    server.server().Post("/api/v1/auth/keys", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex);
      bodies.push_back(request.body);
      response.status = status;
      // Gives a redirect somewhere to go, so a client that followed it would leave this server
      // instead of reporting the 3xx status.
      if (status >= 300 && status < 400) response.set_header("Location", "https://elsewhere.example/");
      response.set_content(body, "application/json");
    });
  }
};

// The browser: keeps the addresses it opens and answers each with the callback OpenRouter would
// redirect to, at once or once released.
struct FakeBrowser {
  std::mutex mutex;
  std::condition_variable released_changed;
  bool held = false;
  bool released = false;
  std::string callback_query = "code=the-code";
  std::vector<std::string> opened;
  std::vector<std::string> pages;
  std::vector<std::thread> visits;

  ~FakeBrowser() {
    // Must come before the joins: a visit that is still held would otherwise wait forever, and the
    // destructor with it.
    release();
    for (auto& visit : visits) visit.join();
  }

  chatgpt::BrowserOpener opener() {
    return [this](const std::string& url) {
      std::lock_guard lock(mutex);
      opened.push_back(url);
      // The listener's port and path are known only from the address the sign-in opens, so the
      // visit takes them from its callback_url parameter.
      const auto callback = support::parse_url(query_value(url, "callback_url"));
      const auto port = static_cast<std::uint16_t>(*callback->port);
      // The visit gets a thread of its own so that the opener can return while the callback is
      // still to be sent, as a real browser launch would.
      visits.emplace_back([this, port, path = callback->path] { visit(port, path); });
      return true;
    };
  }

  void release() {
    std::lock_guard lock(mutex);
    // Stays set from here on, so later visits go straight through even while held is true.
    released = true;
    released_changed.notify_all();
  }

  std::size_t opened_count() {
    std::lock_guard lock(mutex);
    return opened.size();
  }

 private:
  void visit(std::uint16_t port, const std::string& path) {
    {
      std::unique_lock lock(mutex);
      released_changed.wait(lock, [this] { return !held || released; });
    }
    auto connection = support::connect_loopback(port, 2s);
    // If the listener is already gone, the visit ends without recording a page.
    if (!connection) return;
    const std::string head = "GET " + path + "?" + callback_query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    (void)support::send_all(*connection, head, Clock::now() + 2s);
    auto page = support::receive_message(*connection, 1 << 16, Clock::now() + 5s, whole_answer).bytes;
    std::lock_guard lock(mutex);
    pages.push_back(std::move(page));
  }
};

struct Fixture : test::AiCommandsFixture {
  explicit Fixture(const EnvironmentPairs& environment = {}, bool with_runtime = true)
      : AiCommandsFixture(environment) {
    AiExtensionOptions options{.launch_overrides = AiLaunchOverrides::from_values(environment, folder.path()),
                               .credential_store = keys};
    // Sends connections meant for openrouter.ai on port 443 to the local server. The request keeps
    // its official address, so the endpoint check and the certificate's host name are exercised as
    // they are. The server member already exists when this body runs, so its port is known.
    const std::string mapping = "openrouter.ai:443:127.0.0.1:" + std::to_string(openrouter.server.port());
    // Captures by value because the factory is kept in the options and can run after this
    // constructor has returned.
    options.runtime_factory = [with_runtime, mapping]() -> std::expected<std::shared_ptr<AiRuntime>, AiError> {
      if (!with_runtime) return std::unexpected(ai_error(error_code::network));
      return AiRuntime::create(
          {.certificate_authority = pelmor::test::test_certificate_authority(), .connect_to = {mapping}});
    };
    // Replaces the state made by the base fixture. The new one uses the same key store, so keys
    // saved by a sign-in can still be checked through the fixture.
    ai = std::make_unique<AiExtensionState>(std::move(options));
  }

  void store_openrouter(std::string endpoint = std::string(official_endpoint)) {
    store(test::make_profile({.id = "router", .provider = AiProvider::open_router, .endpoint = std::move(endpoint)}));
  }

  std::expected<AiConfigurationView, AiError> sign_in(std::string_view message = the_message) {
    return connect_openrouter(*ai, git, events(), browser.opener(), message, {.limit = 10s, .read_timeout = 1s});
  }

  FakeOpenRouter openrouter;
  // Declared after the server, so it is destroyed first and joins its visits while the server
  // still runs.
  FakeBrowser browser;
};

std::string code_of(const std::expected<AiConfigurationView, AiError>& outcome) {
  return outcome ? "ok" : std::string(outcome.error().code.text());
}

TEST(ConnectOpenRouter, StoresTheExchangedKeyAsATypedKeyAndAnnouncesIt) {
  Fixture fixture;
  fixture.store_openrouter();
  const auto view = fixture.sign_in();
  ASSERT_TRUE(view) << view.error().code.text();
  EXPECT_TRUE(view->has_api_key);
  // The key is stored under the profile's id, the provider's name and the endpoint's host.
  EXPECT_EQ(fixture.keys->stored("router:OpenRouter:openrouter.ai"), "sk-or-v1-issued");
  EXPECT_EQ(fixture.announcements(), test::one_update);

  ASSERT_EQ(fixture.browser.opened.size(), 1u);
  const std::string& page = fixture.browser.opened[0];
  // The listener's port changes from run to run, so the comparison ends at the encoded colon
  // before it.
  EXPECT_TRUE(page.starts_with("https://openrouter.ai/auth?callback_url=http%3A%2F%2F127.0.0.1%3A"));
  EXPECT_EQ(query_value(page, "code_challenge_method"), "S256");
  ASSERT_EQ(fixture.openrouter.bodies.size(), 1u);
  // The ordered parser keeps the keys in the order they were sent, where the plain one would sort
  // them and hide a change in order.
  const auto sent = nlohmann::ordered_json::parse(fixture.openrouter.bodies[0]);
  std::vector<std::string> keys;
  for (const auto& [key, value] : sent.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"code", "code_challenge_method", "code_verifier"}));
  EXPECT_EQ(sent["code"], "the-code");
  EXPECT_EQ(sent["code_challenge_method"], "S256");
  // This is the PKCE rule: the challenge shown to the browser must be the base64url form of the
  // SHA-256 hash of the verifier, which is sent only in the exchange.
  EXPECT_EQ(support::base64url_encode(support::sha256(sent["code_verifier"].get<std::string>())),
            query_value(page, "code_challenge"));

  const auto requests = fixture.openrouter.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  // There is no key yet at this point, so the exchange carries no Authorization header. The code
  // and the verifier stand in for it.
  EXPECT_EQ(requests[0].headers.count("Authorization"), 0u);
  EXPECT_EQ(requests[0].headers.find("X-OpenRouter-Title")->second, "Pelmor");
  EXPECT_EQ(requests[0].headers.find("X-OpenRouter-Categories")->second, "programming-app");
  EXPECT_EQ(requests[0].headers.count("HTTP-Referer"), 1u);
  EXPECT_TRUE(requests[0].headers.find("Content-Type")->second.starts_with("application/json"));
}

TEST(ConnectOpenRouter, ARefusedExchangeStoresNothingAndNamesTheStatus) {
  // One status from each group of failures. The 302 must be reported like the others, not
  // followed.
  for (const int status : {400, 302, 500}) {
    SCOPED_TRACE(status);
    Fixture fixture;
    fixture.store_openrouter();
    fixture.openrouter.status = status;
    const auto outcome = fixture.sign_in();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, error_code::open_router_oauth_failed);
    EXPECT_EQ(outcome.error().detail, std::to_string(status));
    EXPECT_EQ(fixture.keys->stored("router:OpenRouter:openrouter.ai"), std::nullopt);
    EXPECT_TRUE(fixture.announcements().empty());
  }
}

TEST(ConnectOpenRouter, TheProfileAndEndpointAreCheckedBeforeAnyListenerOrBrowser) {
  struct Case {
    AiProvider provider;
    std::string endpoint;
    EnvironmentPairs environment;
    std::string code;
  };
  // An empty endpoint stands for the official one, as the last row shows. A different port is
  // refused even on the official host, and plain http fails with its own code before the official
  // address is considered. A key from the environment rules out a sign-in, since a stored key
  // wouldn't be the one in charge.
  const std::vector<Case> cases = {
      {AiProvider::open_ai, "", {}, "openRouterOAuthProviderRequired"},
      {AiProvider::open_router, "", {{"OPENROUTER_API_KEY", "sk-env"}}, "environmentManaged"},
      {AiProvider::open_router, "https://router.example/api/v1", {}, "openRouterOAuthOfficialEndpointRequired"},
      {AiProvider::open_router, "https://openrouter.ai:8443/api/v1", {}, "openRouterOAuthOfficialEndpointRequired"},
      {AiProvider::open_router, "http://openrouter.ai/api/v1", {}, "insecureRemoteEndpoint"},
      {AiProvider::open_router, "", {}, "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code + " " + c.endpoint);
    Fixture fixture(c.environment);
    fixture.store(test::make_profile({.id = "p", .provider = c.provider, .endpoint = c.endpoint}));
    EXPECT_EQ(code_of(fixture.sign_in()), c.code);
    // No browser may open on a refusal, or the user would approve a sign-in that can't finish.
    EXPECT_EQ(fixture.browser.opened_count(), c.code == "ok" ? 1u : 0u);
  }
}

TEST(ConnectOpenRouter, TheCallbackMessageIsCheckedBeforeTheBrowserOpens) {
  // The limit is 512 bytes, and a message must hold more than blanks. Escape and U+0085 are
  // refused as control characters, while tabs and line breaks are allowed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string(512, 'm'), "ok"},
      {std::string(513, 'm'), "openRouterOAuthUnavailable"},
      {"   ", "openRouterOAuthUnavailable"},
      {"esc \x1b here", "openRouterOAuthUnavailable"},
      {"next\xc2\x85line", "openRouterOAuthUnavailable"},
      {"tab\tand\r\nbreaks", "ok"},
  };
  for (const auto& [message, code] : cases) {
    SCOPED_TRACE(message.substr(0, 20));
    Fixture fixture;
    fixture.store_openrouter();
    EXPECT_EQ(code_of(fixture.sign_in(message)), code);
    EXPECT_EQ(fixture.browser.opened_count(), code == "ok" ? 1u : 0u);
  }
}

TEST(ConnectOpenRouter, ASecondSignInWhileOneWaitsIsRefusedAndTheFirstCompletes) {
  Fixture fixture;
  fixture.store_openrouter();
  // Keeps the browser from answering, so the first sign-in stays open for as long as the test
  // needs. It has to be set before that sign-in starts.
  fixture.browser.held = true;
  auto first = std::async(std::launch::async, [&] { return fixture.sign_in(); });
  while (fixture.browser.opened_count() == 0) std::this_thread::sleep_for(5ms);
  // The first sign-in has opened its page and is waiting for the callback, so the second surely
  // meets it in progress.
  EXPECT_EQ(code_of(fixture.sign_in()), "openRouterOAuthInProgress");
  fixture.browser.release();
  EXPECT_EQ(code_of(first.get()), "ok");
  // The flag must be cleared when a sign-in ends, or every later one would be refused as in
  // progress. The third attempt isn't held, because the release still applies.
  EXPECT_FALSE(fixture.ai->openrouter_sign_in.load());
  EXPECT_EQ(code_of(fixture.sign_in()), "ok");
}

TEST(ConnectOpenRouter, AFailedSignInClearsTheFlagAndADeniedOneStoresNothing) {
  Fixture fixture;
  fixture.store_openrouter();
  // The callback carries a valid code as well as the error. The error must win, and the empty list
  // of bodies shows that the code was never exchanged.
  fixture.browser.callback_query = "code=the-code&error=access_denied";
  EXPECT_EQ(code_of(fixture.sign_in()), "openRouterOAuthDenied");
  EXPECT_FALSE(fixture.ai->openrouter_sign_in.load());
  EXPECT_TRUE(fixture.openrouter.bodies.empty());
  EXPECT_EQ(fixture.keys->stored("router:OpenRouter:openrouter.ai"), std::nullopt);
}

TEST(ConnectOpenRouter, WithoutARuntimeTheSignInIsANetworkFailure) {
  Fixture fixture({}, false);
  fixture.store_openrouter();
  EXPECT_EQ(code_of(fixture.sign_in()), "network");
  // The runtime is needed for the exchange, so its absence must show before the user is sent to
  // the browser.
  EXPECT_EQ(fixture.browser.opened_count(), 0u);
}

}  // namespace
}  // namespace pelmor::ai
