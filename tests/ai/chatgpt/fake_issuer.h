#pragma once
// The ChatGPT account issuer over TLS on 127.0.0.1 (trusted through the tests' certificate
// authority) and a browser that acts on the authorisation URL: it sends some noise to the loopback
// listener and then the callback the issuer would send it to. The token endpoint answers both the
// code exchange and the refresh-token grant, rotating refresh tokens.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/chatgpt/oauth.h"
#include "loopback_https_server.h"
#include "support/http_client.h"
#include "token_signer.h"

namespace pelmor::test {

using Query = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view the_message = "Signed in. You may close this page.";
inline constexpr std::string_view the_host = "urn:uuid:00000000-0000-4000-8000-000000000000";
inline constexpr std::string_view the_resource = "https://api.example.com/v1";

// The pairs of a query or form body, decoded.
Query query_pairs(std::string_view query);
std::string value_of(const Query& pairs, std::string_view name);
std::vector<std::string> names_of(const Query& pairs);

// The issuer: discovery, two key sets (the second served from the second fetch on), the token
// endpoint and revocation, each answer changeable by the test.
struct FakeIssuer {
  TokenSigner rsa{TokenSigner::Kind::rsa, "rsa-1"};
  TokenSigner ec{TokenSigner::Kind::p256, "ec-1"};
  std::mutex mutex;
  // What the browser saw and the issuer hands out.
  std::map<std::string, std::string> challenge_of_code;
  std::map<std::string, std::string> nonce_of_code;
  std::map<std::string, std::string> redirect_of_code;
  std::set<std::string> used_codes;
  std::string issued_client = "issued-client";
  std::string subject = "user-1";
  std::optional<std::string> email = "a@example.com";
  const TokenSigner* signer = &rsa;
  std::function<void(nlohmann::json&)> change_discovery = [](nlohmann::json&) {};
  std::function<void(nlohmann::json&)> change_answer = [](nlohmann::json&) {};
  // The refresh grant: the one refresh token it accepts, replaced by "refresh-<n>" at each
  // refresh (n counting from 2) with "access-<n>"; any other is refused as reused.
  std::string current_refresh = "refresh-1";
  int refreshes = 0;
  std::function<void(nlohmann::json&)> change_refresh_answer = [](nlohmann::json&) {};
  // Refusals the token endpoint gives before it answers, in order.
  std::vector<std::function<void(httplib::Response&)>> refusals;
  std::vector<int> revocation_statuses;
  std::vector<Query> token_forms;
  std::vector<Query> revocation_forms;
  std::vector<bool> revocation_had_authorization;
  int key_set_fetches = 0;
  std::optional<nlohmann::json> first_key_set;  // served at the first fetch instead of both keys
  // How long the token endpoint and revocation hold each answer back, at most: a hold ends early
  // once the issuer goes, so that a test may hold an answer until it is done.
  std::chrono::milliseconds token_delay{0};
  std::chrono::milliseconds revocation_delay{0};
  std::mutex hold_mutex;
  std::condition_variable hold_ended;
  bool going = false;
  // Last, so that it stops, and its handlers with it, before the state they use goes away.
  LoopbackServer server;

  FakeIssuer();
  ~FakeIssuer();
  FakeIssuer(const FakeIssuer&) = delete;
  FakeIssuer& operator=(const FakeIssuer&) = delete;

  std::string origin() const { return "https://127.0.0.1:" + std::to_string(server.port()); }
  int requests_to(std::string_view path);
  // The forms posted to the token endpoint so far.
  std::vector<Query> forms();
};

// The browser: keeps every URL it is asked to open, and answers each with the issuer's redirect
// on a thread of its own, after a request for the site icon, an idle connection and a head
// written in two parts.
struct FakeBrowser {
  FakeIssuer& issuer;
  std::vector<std::string> opened;
  std::vector<std::thread> visits;
  std::string extra_query;
  std::vector<std::string> answers;
  std::mutex mutex;
  bool noise = true;
  int next_code = 0;

  explicit FakeBrowser(FakeIssuer& fake) : issuer(fake) {}
  ~FakeBrowser();

  ai::chatgpt::BrowserOpener opener();
  void visit(std::uint16_t port, const std::string& target);
};

// A client of the AI runtime's settings that trusts the tests' certificate authority.
support::HttpClient trusting_client();

}  // namespace pelmor::test
