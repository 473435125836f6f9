/*
 * Signs a user in at the issuer. authorise loops over run_attempt, which draws the random values,
 * opens the loopback listener, sends the browser to authorisation_url, waits for the callback and
 * trades its code through token_request. The answer must then pass verify_identity, which fetches
 * the discovery document and the key set, before it becomes a registration and tokens. The steps
 * share no global state: what one needs from another travels in Attempt, Attempted and
 * IssuerAccess. revoke stands apart and uses discovery only to find its endpoint.
 */
#include "ai/chatgpt/oauth.h"

#include <limits>
#include <thread>

#include "ai/ai_public_endpoints.h"
#include "ai/api/provider_exchange.h"
#include "ai/chatgpt/now.h"
#include "ai/provider_error_mapping.h"
#include "support/ascii_characters.h"
#include "support/crypto.h"
#include "support/json_record.h"
#include "support/saturating_add.h"
#include "support/strict_json.h"
#include "support/url.h"
#include "support/white_space.h"

namespace pelmor::ai::chatgpt {
namespace {

constexpr std::string_view authorisation_path = "/api/accounts/authorize";
constexpr std::string_view token_path = "/api/accounts/oauth/token";
constexpr std::string_view discovery_path = "/.well-known/openid-configuration";
// 32 bytes encode to 43 base64url characters, the shortest code verifier PKCE allows, so a smaller
// number here would break the exchange.
constexpr std::size_t random_value_bytes = 32;
// Counted in bytes, not characters: a message with many non-ASCII letters reaches the limit
// sooner.
constexpr std::size_t longest_message = 1'024;
constexpr int revocation_attempts = 3;
constexpr std::size_t max_document_depth = 32;

using Pairs = std::vector<std::pair<std::string, std::string>>;

AiError failure(AiErrorCode code) { return ai_error(code); }

bool transport_failure(const AiError& error) {
  return error.code == error_code::timeout || error.code == error_code::network;
}

// The request's reply; a transport failure before any answer came is "chatGptUnavailable".
std::expected<ProviderReply, AiError> exchange(const IssuerAccess& access, support::HttpRequest request) {
  // Set once response headers arrive. It separates an issuer that could not be reached from one
  // whose answer broke off: the first becomes "chatGptUnavailable", the second keeps its own
  // timeout or network error.
  bool answered = false;
  request.on_headers = [&answered](const support::HttpResponse&) {
    answered = true;
    return true;
  };
  auto reply = read_response(access.client, std::move(request), sign_in_reply_cap);
  if (!reply && !answered && transport_failure(reply.error())) {
    return std::unexpected(failure(error_code::chat_gpt_unavailable));
  }
  return reply;
}

std::optional<nlohmann::json> strict_document(std::string_view body) {
  auto document = support::parse_strict_json(body, {.max_depth = max_document_depth});
  if (!document) return std::nullopt;
  return std::move(*document);
}

// Malformed JSON and a document that does not fit T end in the same error. Fields described as
// optional or defaulted may be absent without failing here, so a TokenResponse still needs the
// checks of into_tokens.
template <typename T>
std::expected<T, AiError> read_as(std::string_view body) {
  const auto document = strict_document(body);
  if (!document) return std::unexpected(failure(error_code::chat_gpt_oauth_failed));
  auto record = support::read_json<T>(*document);
  if (!record) return std::unexpected(failure(error_code::chat_gpt_oauth_failed));
  return std::move(*record);
}

// Codes that a new sign-in can cure. During authorise, one of them on the first attempt starts a
// second attempt instead of ending the sign-in.
constexpr std::string_view sign_in_codes[] = {"invalid_grant",         "token_expired",
                                              "invalid_refresh_token", "refresh_token_expired",
                                              "refresh_token_reused",  "refresh_token_invalidated"};

// Finds the error code in either of two shapes: "error" as a string, or "error" as an object with
// a string "code". A body that is not strict JSON becomes null, matches neither and leaves the
// code empty. An unlisted or absent code maps to "chatGptUnavailable", whatever the status was.
AiError refusal(const ProviderReply& reply) {
  const auto document = strict_document(reply.body).value_or(nullptr);
  std::optional<std::string> code;
  if (document.is_object() && document.contains("error") && document["error"].is_string()) {
    code = document["error"].get<std::string>();
  } else if (const auto pointer = nlohmann::json::json_pointer("/error/code");
             document.is_object() && document.contains(pointer) && document[pointer].is_string()) {
    code = document[pointer].get<std::string>();
  }
  const auto request_id = support::find_header(reply.headers, "x-request-id");
  AiErrorCode mapped = error_code::chat_gpt_unavailable;
  if (code && std::ranges::find(sign_in_codes, *code) != std::end(sign_in_codes)) {
    mapped = error_code::chat_gpt_sign_in_required;
  } else if (code == "invalid_client") {
    mapped = error_code::chat_gpt_configuration_invalid;
  }
  const std::string detail =
      "status=" + std::to_string(reply.status) +
      "; code=" + (code ? redacted_diagnostic_value(*code).value_or("") : std::string()) +
      "; request=" + (request_id ? redacted_diagnostic_value(*request_id).value_or("") : std::string());
  return ai_error(mapped, detail);
}

bool success(std::uint16_t status) { return status >= 200 && status <= 299; }

// OAuth token types are case-insensitive, so "Bearer" and "bearer" must both pass.
bool bearer(std::string_view type) { return support::equals_ignoring_ascii_case(type, "bearer"); }

// The result of a successful exchange, parsed but not yet checked: the nonce in `attempt` is still
// needed to verify the ID token in `answer`.
struct Attempted {
  Attempt attempt;
  TokenResponse answer;
  std::string client_id;  // in use when the code was exchanged
};

// Why an attempt ended, with the client id the callback gave when one came.
struct AttemptFailure {
  AiError error;
  // Filled only when the token exchange fails, since by then the callback has named a client id;
  // authorise starts its second attempt with it.
  std::optional<std::string> client_id{};
};

// Runs one round from fresh random values to the token answer. State, nonce and verifier are drawn
// anew each time, so a callback or code from an earlier round does not fit a later one.
std::expected<Attempted, AttemptFailure> run_attempt(const IssuerAccess& access, std::string_view message,
                                                     const BrowserOpener& open_browser, std::string_view host_id,
                                                     std::stop_token stop, const PreviousAccount& previous,
                                                     const std::string& client_id) {
  const auto fail = [](AiError error) { return std::unexpected(AttemptFailure{.error = std::move(error)}); };
  Attempt attempt;
  for (std::string* value : {&attempt.state, &attempt.nonce, &attempt.code_verifier}) {
    auto drawn = random_value();
    if (!drawn) return fail(std::move(drawn.error()));
    *value = std::move(*drawn);
  }
  attempt.client_id = client_id;
  // The listener must be open before the URL is built, because its port becomes part of the
  // redirect URI. It stays open until this function returns.
  auto listener = CallbackListener::open(attempt.state, attempt.client_id, std::string(message), access.waits.callback);
  if (!listener) return fail(std::move(listener.error()));
  attempt.redirect_uri = "http://127.0.0.1:" + std::to_string(listener->port()) + std::string(callback_path);

  const auto url = authorisation_url(access.issuer, attempt, host_id, previous);
  if (!url) return fail(url.error());
  if (!open_browser(*url)) return fail(failure(error_code::chat_gpt_oauth_failed));

  auto callback = listener->wait(stop);
  if (!callback) return fail(std::move(callback.error()));
  // A cancel may arrive just as the callback does; checking here keeps the code from being
  // exchanged for a sign-in nobody wants any more.
  if (stop.stop_requested()) return fail(failure(error_code::operation_cancelled));

  // The client id comes from the callback, which may differ from the one the attempt began with.
  // The redirect URI must be the very string sent in the authorisation URL, and the verifier must
  // be the one whose hash went there, or the issuer refuses the code.
  auto answer = token_request(access,
                              {{"grant_type", "authorization_code"},
                               {"client_id", callback->client_id},
                               {"code", callback->code},
                               {"code_verifier", attempt.code_verifier},
                               {"redirect_uri", attempt.redirect_uri},
                               {"resource", access.issuer.resource}},
                              stop);
  // A cancel aborts the transfer; whatever it ended with, a cancel is what the run reports.
  if (stop.stop_requested()) return fail(failure(error_code::operation_cancelled));
  if (!answer) {
    return std::unexpected(AttemptFailure{.error = std::move(answer.error()), .client_id = callback->client_id});
  }
  return Attempted{.attempt = std::move(attempt), .answer = std::move(*answer), .client_id = callback->client_id};
}

}  // namespace

Issuer official_issuer() {
  return Issuer{.origin = std::string(public_endpoint::chat_gpt_issuer),
                .resource = std::string(public_endpoint::open_ai)};
}

std::expected<std::string, AiError> random_value() {
  const auto bytes = support::random_bytes(random_value_bytes);
  if (!bytes) return std::unexpected(failure(error_code::chat_gpt_oauth_failed));
  return support::base64url_encode(*bytes);
}

std::string code_challenge(std::string_view code_verifier) {
  return support::base64url_encode(support::sha256(code_verifier));
}

// Only the hash of the verifier goes into the URL; the verifier itself is first sent in the token
// request. The state comes back with the callback, while the nonce comes back inside the ID token,
// where verify_identity compares it.
std::expected<std::string, AiError> authorisation_url(const Issuer& issuer, const Attempt& attempt,
                                                      std::string_view host_id, const PreviousAccount& previous) {
  const auto endpoint = support::parse_url(issuer.origin + std::string(authorisation_path));
  if (!endpoint) return std::unexpected(failure(error_code::chat_gpt_oauth_failed));
  Pairs pairs = {{"client_id", attempt.client_id},
                 {"ext_agent_host_id", std::string(host_id)},
                 {"response_type", "code"},
                 {"redirect_uri", attempt.redirect_uri},
                 {"scope", std::string(sign_in_scope)},
                 {"resource", issuer.resource},
                 {"state", attempt.state},
                 {"nonce", attempt.nonce},
                 {"code_challenge_method", "S256"},
                 {"code_challenge", code_challenge(attempt.code_verifier)}};
  // The hints below are added only when there is something to say: the agent's name while no real
  // client id is known, and the earlier ID token and email when an account signs in again.
  if (attempt.client_id == placeholder_client_id) pairs.emplace_back("agent_name_hint", std::string(agent_name));
  if (previous.tokens && previous.tokens->id_token) pairs.emplace_back("id_token_hint", *previous.tokens->id_token);
  if (previous.registration && previous.registration->email) {
    pairs.emplace_back("login_hint", *previous.registration->email);
  }
  if (previous.reconsent) pairs.emplace_back("prompt", "consent");
  support::Url url = *endpoint;
  url.query = support::form_urlencoded(pairs);
  return support::serialise_url(url);
}

// Rebuilds the origin from the parsed parts and compares it whole. A prefix test on the text would
// also accept a longer host that merely begins with the issuer's. A port counts too: a URL on port
// 8443 yields an origin ending in ":8443", which differs from one without a port.
bool official_auth_url(const Issuer& issuer, std::string_view url) {
  const auto parsed = support::parse_url(url);
  if (!parsed || !parsed->host || !parsed->username.empty() || !parsed->password.empty() || parsed->fragment) {
    return false;
  }
  std::string origin = parsed->scheme + "://" + *parsed->host;
  if (parsed->port) origin += ":" + std::to_string(*parsed->port);
  return origin == issuer.origin;
}

// Any status outside 200 to 299 is "chatGptUnavailable", and a body that is not strict JSON is
// "chatGptOauthFailed". The shape of the document is left to the callers: discovery reads it as a
// record, and verify_identity looks for the "keys" array.
std::expected<nlohmann::json, AiError> json_response(const IssuerAccess& access, const std::string& url) {
  auto reply = exchange(access, support::HttpRequest{.method = "GET", .url = url});
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (!success(reply->status)) return std::unexpected(failure(error_code::chat_gpt_unavailable));
  auto document = strict_document(reply->body);
  if (!document) return std::unexpected(failure(error_code::chat_gpt_oauth_failed));
  return std::move(*document);
}

std::expected<Discovery, AiError> discovery(const IssuerAccess& access) {
  const auto document = json_response(access, access.issuer.origin + std::string(discovery_path));
  if (!document) return std::unexpected(document.error());
  auto found = support::read_json<Discovery>(*document);
  if (!found) return std::unexpected(failure(error_code::chat_gpt_oauth_failed));
  // The document must name the issuer it was fetched from, and its keys must lie at the same
  // origin; otherwise ID tokens would be checked against someone else's keys. The revocation
  // endpoint is not checked here, so revoke does that before using it.
  if (found->issuer != access.issuer.origin || !official_auth_url(access.issuer, found->jwks_uri)) {
    return std::unexpected(failure(error_code::chat_gpt_identity_invalid));
  }
  return std::move(*found);
}

std::expected<TokenResponse, AiError> token_request(const IssuerAccess& access, const Pairs& pairs,
                                                    std::stop_token stop) {
  auto reply = exchange(access, support::HttpRequest{
                                    .method = "POST",
                                    .url = access.issuer.origin + std::string(token_path),
                                    .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                                    .body = support::form_urlencoded(pairs),
                                    .stop = stop,
                                });
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (!success(reply->status)) return std::unexpected(refusal(*reply));
  return read_as<TokenResponse>(reply->body);
}

std::expected<Identity, AiError> verify_identity(const IssuerAccess& access, std::string_view id_token,
                                                 std::string_view client_id, std::string_view nonce) {
  const auto found = discovery(access);
  if (!found) return std::unexpected(found.error());
  // Kept as a function because the set may be needed twice. validate_identity is thus handed an
  // object whose "keys" is an array, though the entries themselves are unchecked.
  const auto fetch_keys = [&]() -> std::expected<nlohmann::json, AiError> {
    auto keys = json_response(access, found->jwks_uri);
    if (!keys) return keys;
    if (!keys->is_object() || !keys->contains("keys") || !(*keys)["keys"].is_array()) {
      return std::unexpected(failure(error_code::chat_gpt_oauth_failed));
    }
    return keys;
  };
  auto keys = fetch_keys();
  if (!keys) return std::unexpected(keys.error());
  const auto header = id_token_header(id_token);
  if (!header) return std::unexpected(failure(error_code::chat_gpt_identity_invalid));
  // An issuer that changes its keys may sign with one the first set did not hold yet, so an
  // unknown "kid" earns one more fetch. There is no third: the second set goes to validation as it
  // is. A token without a string "kid" skips this search.
  if (const auto kid = header->find("kid"); kid != header->end() && kid->is_string()) {
    bool held = false;
    for (const auto& key : (*keys)["keys"]) {
      held = held || (key.is_object() && key.contains("kid") && key["kid"] == *kid);
    }
    if (!held) {
      keys = fetch_keys();
      if (!keys) return std::unexpected(keys.error());
    }
  }
  return validate_identity(id_token, *keys,
                           {.issuer = access.issuer.origin, .client_id = client_id, .nonce = nonce, .now = now()});
}

// Serves a first sign-in, with `previous` null, and a refresh, where fields the answer leaves out
// are taken from the earlier tokens.
std::expected<Tokens, AiError> into_tokens(TokenResponse answer, const Tokens* previous) {
  // A first sign-in whose plan grants no direct use: the account is kept, marked as not enabled.
  const bool plan_not_granted = !previous && answer.access_token.empty() && answer.id_token &&
                                !Tokens{.scopes = answer.scope.value_or("")}.plan_enabled();
  // The token type, access token and lifetime are required unless the plan was not granted. That
  // exception needs a null `previous`, so a refresh answer without an access token always fails.
  if (!plan_not_granted && (!bearer(answer.token_type) || answer.access_token.empty() || answer.expires_in == 0)) {
    return std::unexpected(failure(error_code::chat_gpt_oauth_failed));
  }
  Tokens tokens;
  tokens.access_token = std::move(answer.access_token);
  // A refresh answer may omit the refresh token, ID token or scope, meaning the old one still
  // holds; dropping it here would lose the means to refresh again. The earliest refresh time is
  // not inherited.
  tokens.refresh_token =
      answer.refresh_token ? std::move(answer.refresh_token) : (previous ? previous->refresh_token : std::nullopt);
  tokens.id_token = answer.id_token ? std::move(answer.id_token) : (previous ? previous->id_token : std::nullopt);
  tokens.scopes = answer.scope ? std::move(*answer.scope) : (previous ? previous->scopes : std::string());
  // An answer of 3600 seconds read at time 1000 expires at 4600. The addition saturates, so a huge
  // lifetime cannot wrap round to a time in the past.
  tokens.expires_at = support::saturating_add(now(), answer.expires_in);
  tokens.earliest_refresh_at = answer.earliest_refresh_at;
  return tokens;
}

std::expected<SignIn, AiError> authorise(const IssuerAccess& access, std::string_view message,
                                         const BrowserOpener& open_browser, std::string_view host_id,
                                         std::stop_token stop, const PreviousAccount& previous) {
  if (support::trim_white_space(message).empty() || message.size() > longest_message) {
    return std::unexpected(failure(error_code::chat_gpt_oauth_failed));
  }
  std::string client_id = previous.registration ? previous.registration->client_id : std::string(placeholder_client_id);

  std::optional<Attempted> done;
  // Two attempts at most. If the first exchange is refused with a sign-in code, the second starts
  // over, browser included, with the client id the callback gave. The same refusal on the second
  // attempt, or another error on either, ends the sign-in.
  for (int attempt = 0; !done; ++attempt) {
    auto outcome = run_attempt(access, message, open_browser, host_id, stop, previous, client_id);
    if (outcome) {
      done = std::move(*outcome);
    } else if (outcome.error().error.code == error_code::chat_gpt_sign_in_required && attempt == 0) {
      client_id = std::move(*outcome.error().client_id);
    } else {
      return std::unexpected(std::move(outcome.error().error));
    }
  }

  if (!done->answer.id_token) return std::unexpected(failure(error_code::chat_gpt_identity_invalid));
  // The client id is the one used in the exchange, not the one the sign-in started with, as the
  // token is issued to that client.
  auto identity = verify_identity(access, *done->answer.id_token, done->client_id, done->attempt.nonce);
  if (!identity) return std::unexpected(std::move(identity.error()));
  // Signing in again must lead to the same subject, issuer and client id. Without this, a user who
  // picked another account in the browser would have its tokens taken for those of the existing
  // registration.
  if (previous.registration &&
      (previous.registration->subject != identity->sub || previous.registration->issuer != access.issuer.origin ||
       previous.registration->client_id != done->client_id)) {
    return std::unexpected(failure(error_code::chat_gpt_identity_invalid));
  }

  SignIn signed_in;
  auto& registration = signed_in.registration;
  // The id depends only on issuer, subject and client id, so the same account gets the same id
  // each time. The line breaks keep the parts apart: without them "ab" with "c" would hash like
  // "a" with "bc".
  registration.id =
      support::hex_lower(support::sha256(access.issuer.origin + "\n" + identity->sub + "\n" + done->client_id));
  // The first eight hex digits tell apart accounts with the same email; without an email the label
  // looks like "ChatGPT (1a2b3c4d)".
  registration.label = identity->email.value_or("ChatGPT") + " (" + registration.id.substr(0, 8) + ")";
  registration.email = identity->email;
  registration.issuer = access.issuer.origin;
  registration.subject = identity->sub;
  registration.client_id = done->client_id;
  // Nothing is copied from the previous registration: even a repeated sign-in returns these
  // starting values.
  registration.plan_notice_acknowledged = false;
  registration.signed_in = true;
  registration.session_revision = 1;
  // Moves the answer away, so this must come after the ID token in it has been verified. The null
  // `previous` means no old token is inherited, and a plan that was not granted is accepted.
  auto tokens = into_tokens(std::move(done->answer), nullptr);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  signed_in.tokens = std::move(*tokens);
  return signed_in;
}

bool revoke(const IssuerAccess& access, std::string_view refresh_token, std::string_view client_id) {
  const auto found = discovery(access);
  if (!found || !found->revocation_endpoint || !official_auth_url(access.issuer, *found->revocation_endpoint)) {
    return false;
  }
  const Pairs pairs = {{"token", std::string(refresh_token)},
                       {"token_type_hint", "refresh_token"},
                       {"client_id", std::string(client_id)}};
  // Retries only what may pass: no reply at all, or a status from 500 to 599. Status 200 alone
  // counts as confirmed, and another status, even 204, ends the loop with false.
  for (int attempt = 0; attempt < revocation_attempts; ++attempt) {
    const auto reply = access.client.perform(support::HttpRequest{
        .method = "POST",
        .url = *found->revocation_endpoint,
        .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
        .body = support::form_urlencoded(pairs),
        .read_body = false,
        .timeout = access.waits.revocation_timeout,
    });
    if (reply && reply->status == 200) return true;
    if (reply && (reply->status < 500 || reply->status > 599)) return false;
    // With the default backoff the pauses are 200 and 400 milliseconds, with none after the last
    // attempt. They block the calling thread, as do the requests, each with its own timeout.
    if (attempt + 1 < revocation_attempts)
      std::this_thread::sleep_for(access.waits.revocation_backoff * (1 << attempt));
  }
  return false;
}

}  // namespace pelmor::ai::chatgpt
