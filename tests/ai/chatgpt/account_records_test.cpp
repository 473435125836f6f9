/*
 * Checks the JSON form of the stored account registry and sign-in tokens, in both directions.
 * Writing is compared byte for byte, so key order and the handling of absent values are part of
 * the format. Reading is more lenient: it also takes arrays with the values in key order, but it
 * refuses a record with a required key missing or a key repeated. A last test decides from the
 * granted scopes whether the plan is enabled.
 */
#include "ai/chatgpt/account_records.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pelmor::ai::chatgpt {
namespace {

// The keys stand in the order in which they are written. The revision is the largest unsigned
// 64-bit number, which a detour through a double or a signed integer would change.
const std::string full_account =
    R"({"id":"acct-1","label":"Work","email":"me@example.com","issuer":"https://auth.example","subject":"user-7",)"
    R"("client_id":"app_1","plan_notice_acknowledged":true,"signed_in":true,"session_revision":18446744073709551615})";

// The same record as full_account, as a value; the two have to be changed together.
Registration full_registration() {
  return Registration{.id = "acct-1",
                      .label = "Work",
                      .email = "me@example.com",
                      .issuer = "https://auth.example",
                      .subject = "user-7",
                      .client_id = "app_1",
                      .plan_notice_acknowledged = true,
                      .signed_in = true,
                      .session_revision = 18446744073709551615U};
}

// Inserts the account text unchecked, so that malformed accounts can be tried inside a sound
// registry.
std::string registry_with(const std::string& account) {
  return R"({"host_id":"urn:uuid:x","accounts":[)" + account + "]}";
}

TEST(AccountRecords, TheRegistryIsWrittenCompactInKeyOrderAndReadBack) {
  EXPECT_EQ(registry_json(Registry{}), R"({"host_id":"","accounts":[]})");
  const Registry registry{.host_id = "urn:uuid:x", .accounts = {full_registration()}};
  EXPECT_EQ(registry_json(registry), registry_with(full_account));
  EXPECT_EQ(parse_registry(registry_json(registry)), registry);
}

TEST(AccountRecords, RegistrationsReadByTheRulesOfEachKey) {
  // What a record without the two optional keys reads as: no email, and an acknowledgement of
  // false.
  Registration bare = full_registration();
  bare.email.reset();
  bare.plan_notice_acknowledged = false;
  const std::string without_optional =
      R"({"id":"acct-1","label":"Work","issuer":"https://auth.example","subject":"user-7","client_id":"app_1",)"
      R"("signed_in":true,"session_revision":18446744073709551615})";
  const std::string positional =
      R"(["acct-1","Work","me@example.com","https://auth.example","user-7","app_1",true,true,18446744073709551615])";
  // substr(1) drops the opening brace so that another key can be put in front. A null email reads
  // like an absent one, but a null acknowledgement is refused, since that key may be left out but
  // not null. Unknown keys are skipped whatever they hold.
  const struct {
    std::string name;
    std::string account;
    std::optional<Registration> read;
  } cases[] = {
      {"every key", full_account, full_registration()},
      {"no email or acknowledgement", without_optional, bare},
      {"a null email", R"({"email":null,)" + without_optional.substr(1), bare},
      {"an unknown key", R"({"colour":[1,{"x":2}],)" + full_account.substr(1), full_registration()},
      {"the positional form", positional, full_registration()},
      {"the positional form with null",
       R"(["acct-1","Work",null,"https://auth.example","user-7","app_1",false,true,)"
       R"(18446744073709551615])",
       bare},
      {"no signed_in", R"({"id":"a","label":"l","issuer":"i","subject":"s","client_id":"c","session_revision":1})",
       std::nullopt},
      {"a repeated key", R"({"id":"a",)" + full_account.substr(1), std::nullopt},
      {"a short positional form", R"(["acct-1","Work",null,"https://auth.example","user-7","app_1"])", std::nullopt},
      {"a negative revision", R"({"session_revision":-1,)" + full_account.substr(1), std::nullopt},
      {"a null acknowledgement", R"({"plan_notice_acknowledged":null,)" + without_optional.substr(1), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto registry = parse_registry(registry_with(c.account));
    if (!c.read) {
      EXPECT_EQ(registry, std::nullopt) << c.name;
      continue;
    }
    ASSERT_TRUE(registry) << c.name;
    ASSERT_EQ(registry->accounts.size(), 1U) << c.name;
    EXPECT_EQ(registry->accounts[0], *c.read) << c.name;
  }
  // The registry itself also has a positional form: the host id, then the accounts.
  EXPECT_EQ(parse_registry(R"(["h",[]])"), (Registry{.host_id = "h"}));
  EXPECT_EQ(parse_registry(R"({"host_id":"h","host_id":"h","accounts":[]})"), std::nullopt);
  EXPECT_EQ(parse_registry(R"({"accounts":[]})"), std::nullopt);
  // Anything after the first complete value makes the whole text invalid.
  EXPECT_EQ(parse_registry(R"({"host_id":"","accounts":[]} {})"), std::nullopt);
}

TEST(AccountRecords, TokensAreWrittenWithAllSixKeysAbsentOnesNull) {
  const Tokens bare{.access_token = "", .scopes = "openid", .expires_at = 5};
  // An empty access token is written as an empty string, while absent optional values are written
  // as null, so the two stay distinct.
  EXPECT_EQ(tokens_json(bare),
            R"({"access_token":"","refresh_token":null,"id_token":null,"scopes":"openid","expires_at":5,)"
            R"("earliest_refresh_at":null})");
  const Tokens full{.access_token = "at",
                    .refresh_token = "rt",
                    .id_token = "it",
                    .scopes = "a b",
                    .expires_at = 10,
                    .earliest_refresh_at = 7};
  EXPECT_EQ(tokens_json(full),
            R"({"access_token":"at","refresh_token":"rt","id_token":"it","scopes":"a b","expires_at":10,)"
            R"("earliest_refresh_at":7})");
  EXPECT_EQ(parse_tokens(tokens_json(full)), full);
  EXPECT_EQ(parse_tokens(tokens_json(bare)), bare);
  // Reading does not need the nulls: left-out optional keys give the same value.
  EXPECT_EQ(parse_tokens(R"({"access_token":"","scopes":"openid","expires_at":5})"), bare);
  EXPECT_EQ(parse_tokens(R"(["at","rt","it","a b",10,7])"), full);
  // The positional form cannot stop before the required values.
  EXPECT_EQ(parse_tokens(R"(["at"])"), std::nullopt);
  EXPECT_EQ(parse_tokens(R"({"access_token":"","scopes":"openid"})"), std::nullopt);
  EXPECT_EQ(parse_tokens(R"({"access_token":"","scopes":"x","expires_at":5,"scopes":"y"})"), std::nullopt);
}

TEST(AccountRecords, ThePlanIsEnabledByTheDirectUseScopeAsAWordOfItsOwn) {
  // Scopes are split at Unicode white space, so U+0085 and U+3000 separate words but a comma does
  // not, and the word must match in full and in case. Some literals are in two pieces because the
  // c of "chatgpt" is a hex digit and would otherwise be read as part of the \x escape before it.
  const struct {
    std::string scopes;
    bool enabled;
  } cases[] = {
      {"chatgpt.tokens.use.direct", true},
      {"openid chatgpt.tokens.use.direct offline_access", true},
      {"openid\tchatgpt.tokens.use.direct", true},
      {"openid\nchatgpt.tokens.use.direct\r\n", true},
      {"openid\xC2\x85"
       "chatgpt.tokens.use.direct",
       true},  // U+0085, next line
      {"\xE3\x80\x80"
       "chatgpt.tokens.use.direct\xE2\x80\xA8",
       true},  // ideographic space, line separator
      {"", false},
      {"   ", false},
      {"openid profile", false},
      {"chatgpt.tokens.use.directly", false},
      {"xchatgpt.tokens.use.direct", false},
      {"chatgpt.tokens.use.direct,openid", false},
      {"CHATGPT.TOKENS.USE.DIRECT", false},
  };
  for (const auto& c : cases) {
    // Only the scopes are set, so no token or expiry time is needed for the answer.
    EXPECT_EQ((Tokens{.scopes = c.scopes}.plan_enabled()), c.enabled) << c.scopes;
  }
}

}  // namespace
}  // namespace pelmor::ai::chatgpt
