// The sign-in protocol against the fake issuer and browser.
#include "ai/chatgpt/oauth.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "ai/ai_runtime.h"
#include "ai/chatgpt/now.h"
#include "fake_issuer.h"
#include "support/crypto.h"
#include "support/loopback_socket.h"
#include "support/url.h"
#include "token_signer.h"

namespace pelmor::ai::chatgpt {
namespace {

using namespace std::chrono_literals;
using namespace test;
using Clock = std::chrono::steady_clock;

// The order of the members matters: the browser refers to the issuer, and access is built from the
// issuer's origin and the client. Destruction runs the other way, so the browser joins its visits
// while the issuer still exists. The waits are cut to milliseconds to keep the retry and time-out
// tests short.
struct Fixture {
  FakeIssuer issuer;
  FakeBrowser browser{issuer};
  support::HttpClient client = trusting_client();
  IssuerAccess access{
      .client = client,
      .issuer = {.origin = issuer.origin(), .resource = std::string(the_resource)},
      .waits = {.callback = {.limit = 20s, .io_timeout = 200ms},
                .revocation_backoff = 20ms,
                .revocation_timeout = 300ms},
  };

  // By default there is no previous account, and the empty stop token can't ask for a stop. Each
  // call takes a new opener, but the openers share the browser's record.
  std::expected<SignIn, AiError> sign_in(const PreviousAccount& previous = {}, std::stop_token stop = {}) {
    return authorise(access, the_message, browser.opener(), the_host, stop, previous);
  }
};

TEST(ChatGptSignIn, AFirstSignInGivesTheAccountAndItsTokens) {
  Fixture f;
  // Taken before the run, so that expires_at can be held between this time plus 3,600 and the time
  // after the run plus 3,600.
  const auto before = now();
  const auto signed_in = f.sign_in();
  ASSERT_TRUE(signed_in) << signed_in.error().code.text() << " " << signed_in.error().detail.value_or("");
  const auto& registration = signed_in->registration;
  // The account's id is the SHA-256 of origin, subject and client, joined by line breaks. The
  // label shows its first 8 hex digits after the email address.
  const std::string id = support::hex_lower(support::sha256(f.issuer.origin() + "\nuser-1\nissued-client"));
  EXPECT_EQ(registration.id, id);
  EXPECT_EQ(registration.label, "a@example.com (" + id.substr(0, 8) + ")");
  EXPECT_EQ(registration.email, "a@example.com");
  EXPECT_EQ(registration.issuer, f.issuer.origin());
  EXPECT_EQ(registration.subject, "user-1");
  EXPECT_EQ(registration.client_id, "issued-client");
  EXPECT_TRUE(registration.signed_in);
  EXPECT_FALSE(registration.plan_notice_acknowledged);
  EXPECT_EQ(registration.session_revision, 1u);
  EXPECT_EQ(signed_in->tokens.access_token, "access-1");
  EXPECT_EQ(signed_in->tokens.refresh_token, "refresh-1");
  EXPECT_TRUE(signed_in->tokens.plan_enabled());
  EXPECT_GE(signed_in->tokens.expires_at, before + 3600);
  EXPECT_LE(signed_in->tokens.expires_at, now() + 3600);

  EXPECT_EQ(f.issuer.requests_to("/.well-known/openid-configuration"), 1);
  EXPECT_EQ(f.issuer.key_set_fetches, 1);
  EXPECT_EQ(f.issuer.token_forms.size(), 1u);
  ASSERT_EQ(f.browser.opened.size(), 1u);
  // The visit's thread may still be reading its answer when sign_in returns, so it is joined
  // before answers is looked at. Clearing the vector keeps the browser's destructor from joining
  // the same threads again.
  for (auto& visit : f.browser.visits) visit.join();
  f.browser.visits.clear();
  ASSERT_EQ(f.browser.answers.size(), 1u);
  EXPECT_TRUE(f.browser.answers[0].starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(f.browser.answers[0].ends_with(the_message));

  // The authorisation URL: its parameters in order, the placeholder client and the agent's name.
  const auto url = support::parse_url(f.browser.opened[0]);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path, "/api/accounts/authorize");
  const Query pairs = query_pairs(*url->query);
  // Compares the whole list, so an added, missing or moved parameter fails the test.
  EXPECT_EQ(names_of(pairs), (std::vector<std::string>{"client_id", "ext_agent_host_id", "response_type",
                                                       "redirect_uri", "scope", "resource", "state", "nonce",
                                                       "code_challenge_method", "code_challenge", "agent_name_hint"}));
  EXPECT_EQ(value_of(pairs, "client_id"), "dynamic_agent_client");
  EXPECT_EQ(value_of(pairs, "agent_name_hint"), "Pelmor");
  EXPECT_EQ(value_of(pairs, "ext_agent_host_id"), the_host);
  // 43 characters is the length of 32 bytes in base64url without padding: 256 bits at 6 bits a
  // character, rounded up. The challenge is a SHA-256, which has 32 bytes.
  EXPECT_EQ(value_of(pairs, "state").size(), 43u);
  EXPECT_EQ(value_of(pairs, "code_challenge").size(), 43u);
  // Looks at the raw URL because query_pairs has already undone the encoding: spaces must be sent
  // as "+", and the colons and slashes of the redirect percent-encoded.
  EXPECT_NE(f.browser.opened[0].find("scope=openid+profile+email+offline_access"), std::string::npos);
  EXPECT_NE(f.browser.opened[0].find("redirect_uri=http%3A%2F%2F127.0.0.1%3A"), std::string::npos);
}

TEST(ChatGptSignIn, SigningInAgainSendsTheStoredClientAndHintsAndMustStayTheSameAccount) {
  Fixture f;
  Registration stored{.id = "x",
                      .label = "x",
                      .email = "a@example.com",
                      .issuer = f.issuer.origin(),
                      .subject = "user-1",
                      .client_id = "issued-client",
                      .signed_in = true,
                      .session_revision = 4};
  const Tokens tokens{.access_token = "old", .id_token = "old-id-token"};
  f.browser.noise = false;
  const auto again = f.sign_in({.registration = &stored, .tokens = &tokens, .reconsent = true});
  ASSERT_TRUE(again) << again.error().code.text();
  // The stored revision is 4, yet the result says 1: authorise does not carry the count on from
  // the previous registration.
  EXPECT_EQ(again->registration.session_revision, 1u);
  const Query pairs = query_pairs(*support::parse_url(f.browser.opened[0])->query);
  EXPECT_EQ(value_of(pairs, "client_id"), "issued-client");
  const auto names = names_of(pairs);
  // The first ten parameters are passed over. What follows them shows that a known client sends
  // the hints and the prompt, and no agent_name_hint.
  EXPECT_EQ(std::vector<std::string>(names.begin() + 10, names.end()),
            (std::vector<std::string>{"id_token_hint", "login_hint", "prompt"}));
  EXPECT_EQ(value_of(pairs, "id_token_hint"), "old-id-token");
  EXPECT_EQ(value_of(pairs, "prompt"), "consent");

  // Another user behind the browser: refused, whatever the issuer says.
  f.issuer.subject = "user-2";
  // The issuer signs a valid token for user-2, so the token itself gives no ground for refusal; it
  // fails because its subject differs from the stored registration's. No tokens are passed, which
  // shows that the registration is enough for this check.
  const auto other = f.sign_in({.registration = &stored});
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().code, error_code::chat_gpt_identity_invalid);
}

// Sets the status, the x-request-id header and the body, which are the three sources of the error
// detail the tests compare.
httplib::Response refusal_json(httplib::Response& res, int status, std::string body, std::string request_id = "req-1") {
  res.status = status;
  res.set_header("x-request-id", request_id);
  res.set_content(std::move(body), "application/json");
  return res;
}

TEST(ChatGptSignIn, ASignInRefusalStartsOneSecondAttemptAndThenEnds) {
  Fixture f;
  f.browser.noise = false;
  const auto invalid_grant = [](httplib::Response& res) { refusal_json(res, 400, R"({"error":"invalid_grant"})"); };
  // One refusal is used up by the first exchange, so the second attempt meets the normal answer.
  f.issuer.refusals = {invalid_grant};
  const auto second = f.sign_in();
  ASSERT_TRUE(second) << second.error().code.text();
  ASSERT_EQ(f.browser.opened.size(), 2u);
  const Query first = query_pairs(*support::parse_url(f.browser.opened[0])->query);
  const Query next = query_pairs(*support::parse_url(f.browser.opened[1])->query);
  // The second attempt must make all of these anew. The client id is the one thing checked below
  // that it keeps, learnt from the first callback although that exchange was refused.
  for (const char* name : {"redirect_uri", "state", "nonce", "code_challenge"}) {
    EXPECT_NE(value_of(first, name), value_of(next, name)) << name;
  }
  EXPECT_EQ(value_of(next, "client_id"), "issued-client");
  // value_of gives "" for a missing name: with an issued client there is no hint to send.
  EXPECT_EQ(value_of(next, "agent_name_hint"), "");

  // Just enough refusals for two attempts. A third would have been accepted, so the failure and
  // the two opened pages show that the run stops after the second.
  f.issuer.refusals = {invalid_grant, invalid_grant};
  f.browser.opened.clear();
  const auto refused = f.sign_in();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, error_code::chat_gpt_sign_in_required);
  EXPECT_EQ(refused.error().detail, "status=400; code=invalid_grant; request=req-1");
  EXPECT_EQ(f.browser.opened.size(), 2u);
}

// The detail carries the error code and request id only when they have an acceptable form, and
// leaves the field empty otherwise: an id of 129 characters or one with a space is dropped, as is
// a code with spaces and "!". The error returned depends on the issuer's code, and an unknown or
// unreadable one counts as unavailable.
TEST(ChatGptSignIn, TokenRefusalsAreClassifiedWithARedactedDetail) {
  struct Case {
    std::string name;
    int status;
    std::string body;
    std::string request_id;
    AiErrorCode code;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"nested code", 401, R"({"error":{"code":"invalid_client"}})", "abc", error_code::chat_gpt_configuration_invalid,
       "status=401; code=invalid_client; request=abc"},
      {"not JSON", 502, "<html>", "req-2", error_code::chat_gpt_unavailable, "status=502; code=; request=req-2"},
      {"long request id", 400, R"({"error":"other"})", std::string(129, 'r'), error_code::chat_gpt_unavailable,
       "status=400; code=other; request="},
      {"request id with a space", 400, R"({"error":"token_expired"})", "a b", error_code::chat_gpt_sign_in_required,
       "status=400; code=token_expired; request="},
      {"code that is no diagnostic", 400, R"({"error":"a secret code!"})", "r", error_code::chat_gpt_unavailable,
       "status=400; code=; request=r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // The refusal is given before the form is checked, so a bare grant_type is enough here, and no
    // browser is needed.
    f.issuer.refusals = {[&](httplib::Response& res) { refusal_json(res, c.status, c.body, c.request_id); }};
    const auto refused = token_request(f.access, {{"grant_type", "refresh_token"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, c.code);
    EXPECT_EQ(refused.error().detail, c.detail);
  }
}

// The changes are made after the ID token is signed, so that token stays valid in each case that
// keeps it. A case without a failure code must sign in.
TEST(ChatGptSignIn, TheTokenAnswerMustBeUsable) {
  struct Case {
    std::string name;
    std::function<void(nlohmann::json&)> change;
    std::optional<AiErrorCode> failure;
  };
  const std::vector<Case> cases = {
      {"BEARER", [](auto& a) { a["token_type"] = "BEARER"; }, std::nullopt},
      {"mac", [](auto& a) { a["token_type"] = "mac"; }, error_code::chat_gpt_oauth_failed},
      {"expires_in 0", [](auto& a) { a["expires_in"] = 0; }, error_code::chat_gpt_oauth_failed},
      {"no id_token", [](auto& a) { a.erase("id_token"); }, error_code::chat_gpt_identity_invalid},
      {"not a record", [](auto& a) { a = nlohmann::json::array({1}); }, error_code::chat_gpt_oauth_failed},
      {"no plan scope and no access token",
       [](auto& a) {
         // With the plan scope missing from the answer, an empty access token is accepted. The
         // next case keeps the scope and is refused for the same empty token.
         a["access_token"] = "";
         a["scope"] = "openid email";
       },
       std::nullopt},
      {"plan scope and no access token", [](auto& a) { a["access_token"] = ""; }, error_code::chat_gpt_oauth_failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.browser.noise = false;
    f.issuer.change_answer = c.change;
    const auto signed_in = f.sign_in();
    if (c.failure) {
      ASSERT_FALSE(signed_in);
      EXPECT_EQ(signed_in.error().code, *c.failure);
    } else {
      ASSERT_TRUE(signed_in) << signed_in.error().code.text();
    }
  }
}

TEST(ChatGptSignIn, DiscoveryAndTheKeySetMustComeFromTheIssuer) {
  struct Case {
    std::string name;
    std::function<void(nlohmann::json&)> change;
    AiErrorCode code;
  };
  // The issuer must match character for character, so one slash at the end makes it a different
  // issuer. The key set's address must be on https and at the issuer's own origin. "/none" passes
  // those rules but has no handler, so the failure there comes from the fetch itself.
  const std::vector<Case> cases = {
      {"issuer with a slash", [](auto& d) { d["issuer"] = d["issuer"].template get<std::string>() + "/"; },
       error_code::chat_gpt_identity_invalid},
      {"keys elsewhere", [](auto& d) { d["jwks_uri"] = "https://localhost:1/jwks"; },
       error_code::chat_gpt_identity_invalid},
      {"keys on http", [](auto& d) { d["jwks_uri"] = "http://127.0.0.1/jwks"; }, error_code::chat_gpt_identity_invalid},
      {"no jwks_uri", [](auto& d) { d.erase("jwks_uri"); }, error_code::chat_gpt_oauth_failed},
      {"key set missing", [](auto& d) { d["jwks_uri"] = d["issuer"].template get<std::string>() + "/none"; },
       error_code::chat_gpt_unavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.browser.noise = false;
    f.issuer.change_discovery = c.change;
    const auto signed_in = f.sign_in();
    ASSERT_FALSE(signed_in);
    EXPECT_EQ(signed_in.error().code, c.code);
  }

  // Nothing is cached: each call fetches the document again.
  Fixture f;
  EXPECT_TRUE(discovery(f.access));
  EXPECT_TRUE(discovery(f.access));
  EXPECT_EQ(f.issuer.requests_to("/.well-known/openid-configuration"), 2);
  // No issuer at all.
  IssuerAccess nowhere{.client = f.client, .issuer = {.origin = "https://127.0.0.1:1", .resource = ""}};
  EXPECT_EQ(discovery(nowhere).error().code, error_code::chat_gpt_unavailable);
}

TEST(ChatGptSignIn, AKeyMissingFromTheFirstSetMakesExactlyOneMoreFetch) {
  Fixture f;
  f.browser.noise = false;
  // The token names "ec-1", while the first set holds just "rsa-1". The second fetch serves both
  // keys, and the sign-in goes through.
  f.issuer.signer = &f.issuer.ec;
  f.issuer.first_key_set = nlohmann::json{{"keys", {f.issuer.rsa.jwk()}}};
  ASSERT_TRUE(f.sign_in());
  EXPECT_EQ(f.issuer.key_set_fetches, 2);

  Fixture missing;
  missing.browser.noise = false;
  // This signer's key is in neither set, so the second fetch doesn't help. The run must end there
  // instead of fetching until the key turns up.
  TokenSigner stranger(TokenSigner::Kind::rsa, "stranger");
  missing.issuer.signer = &stranger;
  const auto refused = missing.sign_in();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, error_code::chat_gpt_identity_invalid);
  EXPECT_EQ(missing.issuer.key_set_fetches, 2);
}

TEST(ChatGptSignIn, ABadMessageEndsTheRunBeforeAnyBrowserPage) {
  Fixture f;
  int opened = 0;
  // Counts the call and then reports failure, so a run that gets as far as the browser ends there
  // without waiting for a callback.
  const BrowserOpener counting = [&](const std::string&) { return ++opened, false; };
  // One message is nothing but white space and the other is one byte over the limit of 1,024.
  for (const std::string& message : {std::string("  \t "), std::string(1025, 'm')}) {
    EXPECT_EQ(authorise(f.access, message, counting, the_host, {}).error().code, error_code::chat_gpt_oauth_failed);
  }
  EXPECT_EQ(opened, 0);
  // 1,024 bytes pass the test; the opener's failure ends the run then.
  EXPECT_EQ(authorise(f.access, std::string(1024, 'm'), counting, the_host, {}).error().code,
            error_code::chat_gpt_oauth_failed);
  EXPECT_EQ(opened, 1);
}

TEST(ChatGptSignIn, ACancelDuringTheExchangeEndsTheRunAtOnce) {
  Fixture f;
  f.browser.noise = false;
  // The answer is held back until the test is done: only the cancel can end the run.
  f.issuer.token_delay = 120s;
  std::stop_source stop;
  // Gives up, without cancelling, once the run has ended some other way.
  std::jthread canceller([&](std::stop_token ended) {
    // Watches the requests and not forms(), because the form is recorded only after the hold of
    // 120 seconds.
    while (f.issuer.requests_to("/api/accounts/oauth/token") == 0) {
      if (ended.stop_requested()) return;
      std::this_thread::sleep_for(5ms);
    }
    // Gives the client time to be waiting for the answer, so the cancel falls in the middle of the
    // exchange.
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
  });
  const auto cancelled = f.sign_in({}, stop.get_token());
  // Needed when the run failed before it reached the token endpoint: the loop above would
  // otherwise go on for ever and the join with it.
  canceller.request_stop();
  canceller.join();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().code, error_code::operation_cancelled);
  // The issuer records a form once its hold is over, so an empty list shows that the run ended
  // while the answer was still held back.
  EXPECT_TRUE(f.issuer.forms().empty()) << "the run waited for the issuer's answer";
}

TEST(ChatGptRevocation, RetriesServerFailuresAndStopsAtAnyOtherAnswer) {
  {
    Fixture f;
    // The two failures are each retried, and the 200 ends the run as confirmed. Three recorded
    // forms prove that every try reached the issuer.
    f.issuer.revocation_statuses = {503, 503, 200};
    const auto began = Clock::now();
    EXPECT_TRUE(revoke(f.access, "refresh-1", "client-1"));
    EXPECT_GE(Clock::now() - began, 60ms);  // 20 ms, then 40 ms
    ASSERT_EQ(f.issuer.revocation_forms.size(), 3u);
    EXPECT_EQ(f.issuer.revocation_forms[0],
              (Query{{"token", "refresh-1"}, {"token_type_hint", "refresh_token"}, {"client_id", "client-1"}}));
    EXPECT_FALSE(f.issuer.revocation_had_authorization[0]);
  }
  // Neither status is tried again. A 204 is refused like the 400, although it is a success in
  // HTTP: only a 200 confirms the revocation here.
  for (const int status : {400, 204}) {
    Fixture f;
    f.issuer.revocation_statuses = {status};
    EXPECT_FALSE(revoke(f.access, "refresh-1", "client-1"));
    EXPECT_EQ(f.issuer.revocation_forms.size(), 1u);
  }
  // The endpoint is missing, on another origin, or on plain http. In each case the token must not
  // be posted, which the empty list of forms shows.
  for (const auto& change : std::vector<std::function<void(nlohmann::json&)>>{
           [](auto& d) { d.erase("revocation_endpoint"); },
           [](auto& d) { d["revocation_endpoint"] = "https://localhost:1/revoke"; },
           [](auto& d) { d["revocation_endpoint"] = "http://127.0.0.1/revoke"; }}) {
    Fixture f;
    f.issuer.change_discovery = change;
    EXPECT_FALSE(revoke(f.access, "refresh-1", "client-1"));
    EXPECT_TRUE(f.issuer.revocation_forms.empty());
  }
}

TEST(ChatGptRevocation, ThreeTimeOutsGiveNotConfirmed) {
  Fixture f;
  // Longer than the client's time-out of 300 ms, so each try is given up before its answer comes.
  f.issuer.revocation_delay = 1s;
  const auto began = Clock::now();
  EXPECT_FALSE(revoke(f.access, "refresh-1", "client-1"));
  // Three time-outs of 300 ms and the waits of 20 and 40 ms between them, and no fourth try.
  EXPECT_GE(Clock::now() - began, 960ms);
  // Counts requests and not forms, since a form is recorded only after its hold of one second.
  EXPECT_LE(f.issuer.requests_to("/revoke"), 3);
}

}  // namespace
}  // namespace pelmor::ai::chatgpt
