/*
 * Pins how a save request and the profile stored before it combine into the profile to save, and
 * how the request is read from JSON. Two builders supply a bare request and a well-filled stored
 * profile; the tests change a few fields and compare the outcome. The stored profile is passed as
 * a pointer, null when there is none, and a fixed clock makes generated ids exact.
 */
#include "ai/commands/profile_from_request.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "ai/ai_public_endpoints.h"
#include "support/json_record.h"

namespace pelmor::ai {
namespace {

using nlohmann::json;
using std::chrono::system_clock;

// Generated ids are this count of nanoseconds in lower-case hex, so the digits of the literal
// return in profile-17a2b3c4d5e6f7. The braces compile only where system_clock ticks at least as
// finely as nanoseconds.
const system_clock::time_point clock_at{std::chrono::nanoseconds(0x17a2b3c4d5e6f7LL)};

SaveAiConfigurationRequest request(AiProvider provider, std::string endpoint, std::string model) {
  SaveAiConfigurationRequest r;
  r.provider = provider;
  r.endpoint = std::move(endpoint);
  r.model = std::move(model);
  return r;
}

// The fields differ from their defaults, so a value lost on the way to the new profile shows up in
// a comparison. A reset effort, for one, reads unknown and not accepted.
AiProfile stored_profile() {
  AiProfile p;
  p.id = "p1";
  p.name = "Work";
  p.provider = AiProvider::open_ai;
  p.endpoint = "https://host/v1";
  p.model = "gpt";
  p.commit_message_model = "small";
  p.request_path = "/chat";
  p.extra_headers = {{"X-Team", "a"}};
  p.effort_capability = {.status = AiEffortStatus::accepted};
  return p;
}

// The id is trimmed, then used if its characters pass: Ab-9 does, a_b with its underscore does
// not. Otherwise the stored profile's id is taken, and only without one is an id made from the
// clock. So a_b gives p1 beside a stored profile and profile-17a2b3c4d5e6f7 without.
TEST(ProfileFromRequest, AnIdIsUsedOnlyWhenItIsPlainAscii) {
  const AiProfile stored = stored_profile();
  const struct {
    std::optional<std::string> id;
    const AiProfile* stored;
    std::string expected;
  } cases[] = {
      {" p2 ", nullptr, "p2"},
      {"a_b", nullptr, "profile-17a2b3c4d5e6f7"},
      {"caf\u00e9", nullptr, "profile-17a2b3c4d5e6f7"},
      {"", nullptr, "profile-17a2b3c4d5e6f7"},
      {std::nullopt, nullptr, "profile-17a2b3c4d5e6f7"},
      {"a_b", &stored, "p1"},
      {"Ab-9", &stored, "Ab-9"},
  };
  for (const auto& c : cases) {
    auto r = request(AiProvider::open_ai, "", "m");
    r.profile_id = c.id;
    EXPECT_EQ(profile_from_request(r, c.stored, clock_at).id, c.expected) << c.id.value_or("(absent)");
  }
  auto r = request(AiProvider::open_ai, "", "m");
  // One second before the epoch is a negative count. The id becomes profile-0 rather than the hex
  // of a wrapped unsigned number.
  EXPECT_EQ(profile_from_request(r, nullptr, system_clock::time_point{} - std::chrono::seconds(1)).id, "profile-0");
}

// A learned effort holds for one provider, endpoint and model. They are compared after trimming,
// where the no-break space counts as a blank, so padded values keep the status while gpt-2 in
// place of gpt resets it to unknown.
TEST(ProfileFromRequest, TheLearnedEffortGoesWithAChangeOfProviderEndpointOrModel) {
  const AiProfile stored = stored_profile();
  const struct {
    const char* name;
    SaveAiConfigurationRequest r;
    bool kept;
  } cases[] = {
      {"same values", request(AiProvider::open_ai, "https://host/v1", "gpt"), true},
      {"blanks around them", request(AiProvider::open_ai, " https://host/v1\u00a0", " gpt "), true},
      {"name, paths and header",
       [] {
         auto r = request(AiProvider::open_ai, "https://host/v1", "gpt");
         r.profile_name = "Home";
         r.request_path = "/other";
         r.models_path = "/list";
         r.auth_header = "X-Key";
         return r;
       }(),
       true},
      {"provider", request(AiProvider::mistral, "https://host/v1", "gpt"), false},
      {"endpoint", request(AiProvider::open_ai, "https://other/v1", "gpt"), false},
      {"model", request(AiProvider::open_ai, "https://host/v1", "gpt-2"), false},
  };
  for (const auto& c : cases) {
    const AiProfile built = profile_from_request(c.r, &stored, clock_at);
    EXPECT_EQ(built.effort_capability.status, c.kept ? AiEffortStatus::accepted : AiEffortStatus::unknown) << c.name;
  }
}

TEST(ProfileFromRequest, AbsentMembersKeepTheStoredValuesAndTheHeadersStay) {
  const AiProfile stored = stored_profile();
  auto r = request(AiProvider::open_ai, " https://host/v1 ", " gpt ");
  r.profile_id = "p1";
  r.azure_deployment = " d ";
  r.open_router = OpenRouterSettings{.max_prompt_price = "1"};
  // Starts from the whole stored profile and changes just what the request gives, trimmed.
  // Comparing entire profiles then also covers the name, the headers and the effort status.
  AiProfile expected = stored;
  expected.endpoint = "https://host/v1";
  expected.model = "gpt";
  expected.azure_deployment = "d";
  expected.open_router.max_prompt_price = "1";
  EXPECT_EQ(profile_from_request(r, &stored, clock_at), expected);

  AiProfile fresh = profile_from_request(request(AiProvider::ollama, "", ""), nullptr, clock_at);
  EXPECT_EQ(fresh.provider, AiProvider::ollama);
  EXPECT_TRUE(fresh.extra_headers.empty());
  EXPECT_EQ(fresh.name, "");
}

TEST(ProfileFromRequest, TheChatGptLinkSurvivesOnlyChatGptOverChatGptAndTheRouteIsFixed) {
  AiProfile linked;
  linked.id = "c";
  linked.provider = AiProvider::chat_gpt;
  linked.chat_gpt_account_id = "acct";
  linked.chat_gpt_disconnected = true;
  linked.extra_headers = {{"X-Old", "1"}};
  // Carries the same link fields under another provider, to show that the stored provider decides
  // whether the link is kept and not the mere presence of an account id.
  AiProfile elsewhere = linked;
  elsewhere.provider = AiProvider::open_ai;

  // The request's endpoint is empty, yet the result has the full route: for this provider the
  // builder sets it. Stored headers are dropped as well, unlike in the test above.
  const AiProfile kept = profile_from_request(request(AiProvider::chat_gpt, "", "m"), &linked, clock_at);
  EXPECT_EQ(kept.chat_gpt_account_id, "acct");
  EXPECT_TRUE(kept.chat_gpt_disconnected);
  EXPECT_EQ(kept.endpoint, public_endpoint::open_ai);
  EXPECT_EQ(kept.api_style, AiApiStyle::responses);
  EXPECT_EQ(kept.request_path, "/responses");
  EXPECT_EQ(kept.models_path, "/models");
  EXPECT_EQ(kept.auth_mode, AiAuthMode::bearer);
  EXPECT_EQ(kept.auth_header, "Authorization");
  EXPECT_TRUE(kept.extra_headers.empty());

  using Case = std::pair<const AiProfile*, AiProvider>;
  // Leaving the provider, coming to it and having nothing stored each clear the link; it stays
  // when both sides are chat_gpt.
  for (const auto& [stored, provider] : {Case{&linked, AiProvider::open_ai}, Case{&elsewhere, AiProvider::chat_gpt},
                                         Case{nullptr, AiProvider::chat_gpt}}) {
    const AiProfile built = profile_from_request(request(provider, "", "m"), stored, clock_at);
    EXPECT_EQ(built.chat_gpt_account_id, std::nullopt);
    EXPECT_FALSE(built.chat_gpt_disconnected);
  }
}

// The lookup trims the id as the builder does. It also finds a_b, which could not serve as a new
// id; given that profile, the builder falls back to the stored id, again a_b, so both agree on
// which profile is meant.
TEST(ProfileFromRequest, AStoredProfileIsFoundByTheIdTheProfileWillHave) {
  AiExtensionSettings settings;
  settings.profiles = {stored_profile()};
  settings.profiles.push_back(stored_profile());
  settings.profiles[1].id = "a_b";
  auto r = request(AiProvider::open_ai, "", "m");
  for (const auto& [id, found] : {std::pair{" p1 ", "p1"}, std::pair{"p1", "p1"}, std::pair{"a_b", "a_b"}}) {
    r.profile_id = id;
    const AiProfile* stored = stored_profile_for(settings, r);
    ASSERT_NE(stored, nullptr) << id;
    EXPECT_EQ(stored->id, found) << id;
  }
  r.profile_id = "P1";
  EXPECT_EQ(stored_profile_for(settings, r), nullptr);
}

// The record as the registry reads it from a page's call.
TEST(SaveAiConfigurationRequestReading, ObjectOrEighteenValuesWithTheReadersTexts) {
  // Holds the four members without which reading fails. When several are absent, the error names
  // the first in this order.
  const json minimal = {{"provider", "OpenAi"}, {"endpoint", ""}, {"model", "m"}, {"reasoningPreference", "Low"}};
  // Positional form: these eight values and the ten nulls from the loop make the 18 the reader
  // wants. Index 1 is the profile id, 3 the provider and 7 the reasoning preference.
  json array = json::array({nullptr, "p", nullptr, "Ollama", "http://127.0.0.1:11434", "llama", nullptr, "High"});
  for (int i = 0; i < 10; ++i) array.push_back(nullptr);
  const struct {
    json value;
    std::string error;  // empty: read
  } cases[] = {
      {minimal, ""},
      {array, ""},
      {json(array.begin(), array.end() - 1),
       "invalid length 17, expected struct SaveAiConfigurationRequest with 18 elements"},
      {[&] {
         json longer = array;
         longer.push_back(nullptr);
         return longer;
       }(),
       "invalid length 19, expected fewer elements in array"},
      {"text", "invalid type: string \"text\", expected struct SaveAiConfigurationRequest"},
      {json::object(), "missing field `provider`"},
      {{{"provider", "OpenAi"}, {"reasoningPreference", "Low"}}, "missing field `endpoint`"},
      {{{"provider", "OpenAi"}, {"endpoint", ""}}, "missing field `model`"},
      {{{"provider", "OpenAi"}, {"endpoint", ""}, {"model", ""}}, "missing field `reasoningPreference`"},
      {[&] {
         json with_null = minimal;
         // A null for a required member is a type error, not a missing field.
         with_null["model"] = nullptr;
         return with_null;
       }(),
       "invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    const auto read = support::read_json<SaveAiConfigurationRequest>(c.value);
    EXPECT_EQ(read ? "" : read.error(), c.error) << c.value;
  }

  json nulls = minimal;
  // For these members null means the same as absence, so the result must equal the reading of
  // minimal.
  for (const char* key : {"enabled", "profileId", "apiKey", "openRouter", "apiStyle"}) nulls[key] = nullptr;
  const auto absent = support::read_json<SaveAiConfigurationRequest>(nulls);
  ASSERT_TRUE(absent);
  EXPECT_EQ(*absent, *support::read_json<SaveAiConfigurationRequest>(minimal));
  EXPECT_EQ(absent->api_key, std::nullopt);
  const auto positional = support::read_json<SaveAiConfigurationRequest>(array);
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->profile_id, "p");
  EXPECT_EQ(positional->provider, AiProvider::ollama);
  EXPECT_EQ(positional->reasoning_preference, AiReasoningPreference::high);
}

}  // namespace
}  // namespace pelmor::ai
