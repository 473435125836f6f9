// The fake issuer and browser of the ChatGPT sign-in and refresh tests.
#include "fake_issuer.h"

#include "ai/ai_runtime.h"
#include "ai/chatgpt/now.h"
#include "support/crypto.h"
#include "support/loopback_socket.h"
#include "support/url.h"

namespace pelmor::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ai::chatgpt::now;

// Calls no input complete, so the read in visit is ended by its other bounds, 65,536 bytes or five
// seconds, and not by what the answer holds.
bool whole_answer(std::string_view) { return false; }

// Waits on hold_mutex and not on the issuer's main mutex, so a test can still call forms() and
// other handlers can still answer during a hold. The predicate covers both a spurious wake-up and
// an issuer that set going before the wait began. A delay of zero returns at once.
void hold_issuer_answer(FakeIssuer& issuer, std::chrono::milliseconds delay) {
  std::unique_lock lock(issuer.hold_mutex);
  issuer.hold_ended.wait_for(lock, delay, [&issuer] { return issuer.going; });
}

}  // namespace

// Splits at each "&" and then at the first "=" before it decodes, so that an encoded separator
// stays inside its value: "a=1&b=x%3Dy" gives (a, 1) and (b, x=y). Order and duplicates are kept,
// and an empty query gives no pairs.
Query query_pairs(std::string_view query) {
  Query pairs;
  while (!query.empty()) {
    const auto end = query.find('&');
    const auto pair = query.substr(0, end);
    const auto equals = pair.find('=');
    auto decode = [](std::string_view text) {
      std::string spaced(text);
      // Has to come before the percent decoding: "%2B" becomes a real plus there, which must not
      // turn into a space.
      for (char& c : spaced) c = c == '+' ? ' ' : c;
      return support::percent_decoded(spaced);
    };
    pairs.emplace_back(decode(pair.substr(0, equals)),
                       equals == std::string_view::npos ? "" : decode(pair.substr(equals + 1)));
    // The last pair has no "&" after it. Without this break, npos + 1 would wrap to 0, nothing
    // would be removed and the loop would not end.
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return pairs;
}

// Gives the first match. A missing name and an empty value both give "", so a caller who must tell
// them apart needs names_of.
std::string value_of(const Query& pairs, std::string_view name) {
  for (const auto& [key, value] : pairs) {
    if (key == name) return value;
  }
  return {};
}

std::vector<std::string> names_of(const Query& pairs) {
  std::vector<std::string> names;
  for (const auto& pair : pairs) names.push_back(pair.first);
  return names;
}

// The handlers capture this and share the issuer's state with the test's thread, hence the lock on
// mutex in each. They are bound to this address, which is why the issuer can't be copied.
FakeIssuer::FakeIssuer() {
  server.server().Get("/.well-known/openid-configuration", [this](const httplib::Request&, httplib::Response& res) {
    nlohmann::json document = {
        {"issuer", origin()}, {"jwks_uri", origin() + "/jwks"}, {"revocation_endpoint", origin() + "/revoke"}};
    std::lock_guard lock(mutex);
    change_discovery(document);
    res.set_content(document.dump(), "application/json");
  });
  server.server().Get("/jwks", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex);
    ++key_set_fetches;
    const nlohmann::json both = {{"keys", {rsa.jwk(), ec.jwk()}}};
    // The count has already gone up, so the first fetch sees 1. From the second fetch on, both
    // keys are served even if first_key_set is still set.
    res.set_content((key_set_fetches == 1 && first_key_set ? *first_key_set : both).dump(), "application/json");
  });
  server.server().Post("/api/accounts/oauth/token", [this](const httplib::Request& req, httplib::Response& res) {
    // The hold comes before the lock and before the form is recorded. A form in token_forms
    // therefore means that its hold is over, and the cancel test relies on this.
    hold_issuer_answer(*this, token_delay);
    std::lock_guard lock(mutex);
    const Query form = query_pairs(req.body);
    token_forms.push_back(form);
    if (!refusals.empty()) {
      // Each refusal serves one request and is then dropped. It comes before the grant is looked
      // at, so the code stays unused and the refresh token stays valid for the next try.
      refusals.front()(res);
      refusals.erase(refusals.begin());
      return;
    }
    if (value_of(form, "grant_type") == "refresh_token") {
      if (value_of(form, "refresh_token") != current_refresh) {
        res.status = 401;
        res.set_content(R"({"error":{"code":"refresh_token_reused"}})", "application/json");
        return;
      }
      // Sign-in hands out number 1, so the first refresh raises refreshes to 1 and gives
      // "access-2" and "refresh-2".
      const std::string n = std::to_string(++refreshes + 1);
      current_refresh = "refresh-" + n;
      nlohmann::json answer = {{"access_token", "access-" + n},
                               {"refresh_token", current_refresh},
                               {"token_type", "Bearer"},
                               {"expires_in", 3600},
                               {"scope", std::string(ai::chatgpt::sign_in_scope)}};
      change_refresh_answer(answer);
      res.set_content(answer.dump(), "application/json");
      return;
    }
    const std::string code = value_of(form, "code");
    // The names must match exactly and in this order, so an extra, missing or repeated field is
    // refused. The contains test stands before the lookups by code because operator[] would add an
    // empty entry for an unknown code. The verifier fits when the base64url form of its SHA-256
    // equals the challenge the browser saw.
    const bool fits =
        names_of(form) ==
            std::vector<std::string>{"grant_type", "client_id", "code", "code_verifier", "redirect_uri", "resource"} &&
        value_of(form, "grant_type") == "authorization_code" && !used_codes.contains(code) &&
        challenge_of_code.contains(code) &&
        support::base64url_encode(support::sha256(value_of(form, "code_verifier"))) == challenge_of_code[code] &&
        value_of(form, "redirect_uri") == redirect_of_code[code] && value_of(form, "client_id") == issued_client &&
        value_of(form, "resource") == the_resource &&
        req.get_header_value("Content-Type") == "application/x-www-form-urlencoded" && !req.has_header("Authorization");
    if (!fits) {
      res.status = 400;
      res.set_content(R"({"error":"invalid_request"})", "application/json");
      return;
    }
    // Marked only once the whole form fits, so a failed exchange leaves the code usable, while a
    // second exchange of an accepted code gets 400.
    used_codes.insert(code);
    nlohmann::json claims = {{"iss", origin()}, {"aud", issued_client}, {"sub", subject},
                             {"iat", now()},    {"exp", now() + 3600},  {"nonce", nonce_of_code[code]}};
    if (email) claims["email"] = *email;
    nlohmann::json answer = {{"access_token", "access-1"},
                             {"refresh_token", "refresh-1"},
                             {"id_token", signer->token(claims)},
                             {"token_type", "Bearer"},
                             {"expires_in", 3600},
                             {"scope", std::string(ai::chatgpt::sign_in_scope)}};
    // Runs after the ID token is signed, so a change to the answer leaves the token's claims and
    // signature as they were.
    change_answer(answer);
    res.set_content(answer.dump(), "application/json");
  });
  server.server().Post("/revoke", [this](const httplib::Request& req, httplib::Response& res) {
    hold_issuer_answer(*this, revocation_delay);
    std::lock_guard lock(mutex);
    revocation_forms.push_back(query_pairs(req.body));
    revocation_had_authorization.push_back(req.has_header("Authorization"));
    // One status is used up per request, and 200 is the answer once the list is empty.
    res.status = revocation_statuses.empty() ? 200 : revocation_statuses.front();
    if (!revocation_statuses.empty()) revocation_statuses.erase(revocation_statuses.begin());
  });
}

// Sets going under hold_mutex, so that a handler between its test and its sleep can't miss the
// notice. This body runs before any member is destroyed, so held handlers are let go before the
// server is torn down.
FakeIssuer::~FakeIssuer() {
  {
    std::lock_guard lock(hold_mutex);
    going = true;
  }
  hold_ended.notify_all();
}

// Matches by prefix, so a target with a query, or a longer path that starts the same way, is
// counted too.
int FakeIssuer::requests_to(std::string_view path) {
  int count = 0;
  for (const auto& request : server.requests()) count += request.target.starts_with(path) ? 1 : 0;
  return count;
}

std::vector<Query> FakeIssuer::forms() {
  const std::lock_guard lock(mutex);
  return token_forms;
}

// A std::thread that is still joinable when destroyed ends the program. A test that joins the
// visits itself must clear the vector, as joining a thread twice throws.
FakeBrowser::~FakeBrowser() {
  for (auto& visit : visits) visit.join();
}

// Plays the issuer's authorisation page: notes the challenge, nonce and redirect under a new code,
// then starts the visit. The notes must be in place first, because the callback can lead to a
// token request at once. The opener returns without waiting for the visit.
ai::chatgpt::BrowserOpener FakeBrowser::opener() {
  return [this](const std::string& url) {
    opened.push_back(url);
    const auto parsed = support::parse_url(url);
    const Query pairs = query_pairs(parsed->query.value_or(""));
    const std::string code = "code-" + std::to_string(next_code++);
    const std::string redirect = value_of(pairs, "redirect_uri");
    {
      std::lock_guard lock(issuer.mutex);
      issuer.challenge_of_code[code] = value_of(pairs, "code_challenge");
      issuer.nonce_of_code[code] = value_of(pairs, "nonce");
      issuer.redirect_of_code[code] = redirect;
    }
    const auto port = static_cast<std::uint16_t>(*support::parse_url(redirect)->port);
    // The state is encoded again because query_pairs decoded it. extra_query is appended as it
    // stands, so it must bring its own "&".
    const std::string target = "/auth/callback?state=" + support::percent_encoded_component(value_of(pairs, "state")) +
                               "&code=" + code + "&client_id=" + issuer.issued_client + extra_query;
    visits.emplace_back([this, port, target] { visit(port, target); });
    return true;
  };
}

void FakeBrowser::visit(std::uint16_t port, const std::string& target) {
  const auto ask = [&](const std::vector<std::string>& pieces) {
    auto connection = support::connect_loopback(port, 2s);
    if (!connection) return std::string();
    for (const auto& piece : pieces) {
      (void)support::send_all(*connection, piece, Clock::now() + 2s);
      std::this_thread::sleep_for(20ms);
    }
    return support::receive_message(*connection, 1 << 16, Clock::now() + 5s, whole_answer).bytes;
  };
  if (noise) {
    ask({"GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"});
    // Reads until the listener closes the connection or five seconds pass, so the real callback
    // comes only after that.
    ask({});  // idle: connects and says nothing
  }
  const std::string head = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // The first piece is "GET /auth/", cut inside the path, and the second follows after 20 ms, so
  // the listener has to put a request line together from separate reads.
  const std::string answer = ask({head.substr(0, 10), head.substr(10)});
  std::lock_guard lock(mutex);
  answers.push_back(answer);
}

support::HttpClient trusting_client() {
  return support::HttpClient(ai::ai_http_client_options({.certificate_authority = test::test_certificate_authority()}));
}

}  // namespace pelmor::test
