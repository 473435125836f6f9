/*
 * Checks the block of AI settings as a whole: its defaults, the repair of limits and prompts while
 * reading, and the failures for values of the wrong type. Most tests read a text through JSON or
 * TOML and compare the value written back as JSON, which puts both formats on one footing.
 * Out-of-range numbers and blank prompts are corrected, unknown keys are passed over, and a wrong
 * type fails the whole read. The last two tests carry full blocks through both writers and compare
 * them with the value they started from.
 */
#include "settings/ai/ai_extension_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ai_record_outcomes.h"

namespace pelmor::ai {
namespace {

struct ExtensionCase {
  std::string text;
  // The outcome as the read functions below give it: "= " and the JSON written back, or the text
  // of the failure.
  std::string expected;
};

std::string json_read(const std::string& json) {
  const auto read = support::read_json<ExtensionSettings>(nlohmann::json::parse(json));
  return read ? "= " + support::write_json(*read) : read.error();
}

// Goes through the document reader, so its failures also name the key, the line and the column,
// which those of json_read do not.
std::string toml_read(const std::string& toml) {
  const auto read = support::read_toml_document<ExtensionSettings>(toml);
  return read ? "= " + support::write_json(*read) : read.error();
}

// Only the ends are trimmed: the blank line and the indent inside "First.\n\n  Second." stay. The
// bytes C2 A0 are a no-break space in UTF-8, so a prompt made of that and ASCII white space counts
// as blank too.
TEST(AiExtensionSettings, NormalisePromptTrimsTheEndsOrFallsBack) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  \n\tWrite it.\n\n", "Write it."},
      {"First.\n\n  Second.", "First.\n\n  Second."},
      {"", "fallback"},
      {" \n\r\t\xC2\xA0", "fallback"},
  };
  for (const auto& [prompt, expected] : cases) EXPECT_EQ(normalise_prompt(prompt, "fallback"), expected) << prompt;
  // The fallback is returned as it stands, with its own spaces untrimmed.
  EXPECT_EQ(normalise_prompt("", " keep "), " keep ");
}

TEST(AiExtensionSettings, TheDefaultBlockIsWrittenWithAllFifteenKeysInOrder) {
  // The expected JSON below is built from these same constants, so a changed prompt would alter
  // both sides and go unnoticed; the lengths catch most such edits.
  EXPECT_EQ(default_commit_message_prompt.size(), 294u);
  EXPECT_EQ(default_conflict_resolution_prompt.size(), 186u);
  // The prompts are pasted in unescaped, so this comparison holds only while they contain no
  // quote, backslash or line break.
  EXPECT_EQ(support::write_json(ExtensionSettings{}),
            std::string(R"({"ai":{"enabled":false,"selectedProfileId":"","profiles":[],"commitContextLimitKib":24,)") +
                R"("conflictContextLimitKib":48,"commitMessageMaxTokens":512,"conflictResolutionMaxTokens":4096,)" +
                R"("commitMessagePrompt":")" + std::string(default_commit_message_prompt) +
                R"(","conflictResolutionPrompt":")" + std::string(default_conflict_resolution_prompt) +
                R"(","includeCommitHistory":true,"globalExclusions":[],"consentedDestinations":[],)" +
                R"("repositoryPolicies":{},"structuredOutputModes":{},"usageHistory":[]}})");
}

// The limits and prompts keep their ranges and a prompt is never blank, whatever a file holds.
TEST(AiExtensionSettings, ReadingBringsLimitsIntoRangeAndBlankPromptsToTheirDefaults) {
  struct Limit {
    // Written as TOML with exactly " = " between key and value, because the JSON form is cut out
    // of the same text at that point.
    std::string key_and_value;
    // A pointer to member lets one loop check whichever limit the row is about.
    std::uint32_t AiExtensionSettings::* field;
    std::uint32_t expected;
  };
  using A = AiExtensionSettings;
  // As the rows show, context limits are held between 8 and 1024 and token limits between 1 and
  // 65536. Values on a bound or inside the range, such as 8, 100 and 65536, come back unchanged.
  const std::vector<Limit> limits = {
      {"commitContextLimitKib = 0", &A::commit_context_limit_kib, 8},
      {"commitContextLimitKib = 8", &A::commit_context_limit_kib, 8},
      {"commitContextLimitKib = 4096", &A::commit_context_limit_kib, 1024},
      {"conflictContextLimitKib = 1025", &A::conflict_context_limit_kib, 1024},
      {"conflictContextLimitKib = 100", &A::conflict_context_limit_kib, 100},
      {"commitMessageMaxTokens = 0", &A::commit_message_max_tokens, 1},
      {"commitMessageMaxTokens = 65536", &A::commit_message_max_tokens, 65536},
      {"conflictResolutionMaxTokens = 100000", &A::conflict_resolution_max_tokens, 65536},
  };
  for (const auto& limit : limits) {
    const auto toml = support::read_toml_document<ExtensionSettings>("[ai]\n" + limit.key_and_value);
    ASSERT_TRUE(toml) << toml.error();
    EXPECT_EQ((toml->ai.*limit.field), limit.expected) << limit.key_and_value;
    // For "commitContextLimitKib = 0" the separator is found at 21, so the key is the first 21
    // characters, the value starts at 24, and the JSON becomes {"ai":{"commitContextLimitKib":0}}.
    const auto equals = limit.key_and_value.find(" = ");
    const std::string json =
        R"({"ai":{")" + limit.key_and_value.substr(0, equals) + "\":" + limit.key_and_value.substr(equals + 3) + "}}";
    const auto from_json = support::read_json<ExtensionSettings>(nlohmann::json::parse(json));
    ASSERT_TRUE(from_json) << from_json.error();
    EXPECT_EQ((from_json->ai.*limit.field), limit.expected) << json;
  }

  // TOML drops the line break right after the opening quotes, so the second prompt arrives as "
  // Resolve." with a line break at its end and is trimmed. The first is empty and gives way to the
  // default.
  const auto prompts = support::read_toml_document<ExtensionSettings>(
      "[ai]\ncommitMessagePrompt = ''\nconflictResolutionPrompt = \"\"\"\n  Resolve.\n\"\"\"\n");
  ASSERT_TRUE(prompts) << prompts.error();
  EXPECT_EQ(prompts->ai.commit_message_prompt, default_commit_message_prompt);
  EXPECT_EQ(prompts->ai.conflict_resolution_prompt, "Resolve.");
}

TEST(AiExtensionSettings, AWrongValueAtAnyDepthFailsTheWholeBlock) {
  // Where the expected side is itself a json_read call, the row claims that two inputs mean the
  // same: a missing block equals an empty one, and the misspelt `Enabled` equals no key at all. A
  // -1 fails because it is no u32, whereas a 0 would be read and raised to the minimum.
  const std::vector<ExtensionCase> json = {
      {"{}", json_read(R"({"ai":{}})")},
      {R"({"other":1})", json_read(R"({"ai":[]})")},
      {R"({"ai":"on"})", R"(invalid type: string "on", expected struct AiExtensionSettings)"},
      {"5", "invalid type: integer `5`, expected struct ExtensionSettings"},
      {R"({"ai":{"enabled":null}})", "invalid type: null, expected a boolean"},
      {R"({"ai":{"Enabled":true}})", json_read("{}")},
      {R"({"ai":{"commitMessageMaxTokens":-1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"ai":{"commitContextLimitKib":24.0}})", "invalid type: floating point `24.0`, expected u32"},
      {R"({"ai":{"profiles":[{"name":1}]}})", "invalid type: integer `1`, expected a string"},
      {R"({"ai":{"repositoryPolicies":{"/r":{"commitMessageMode":"free"}}}})",
       "unknown variant `free`, expected one of `RepositoryStyle`, `ConventionalCommits`, `FreeForm`"},
      {R"({"ai":{"usageHistory":[{"provider":"openai"}]}})",
       "unknown variant `openai`, expected one of `Disabled`, `OpenAi`, `ChatGpt`, `Claude`, `Bedrock`, "
       "`Mistral`, `GoogleGemini`, `OpenRouter`, `AzureOpenAi`, `Ollama`, `LmStudio`, `OpenAiCompatible`"},
  };
  for (const auto& c : json) EXPECT_EQ(json_read(c.text), c.expected) << c.text;

  // The position is that of the value, not of its key: in "ai = 'on'" the opening quote is at
  // column 6. List entries appear in the key by their index, counted from 0.
  const std::vector<ExtensionCase> toml = {
      {"[other]\nx = 1\n", json_read("{}")},
      {"ai = 'on'",
       R"(invalid type: string "on", expected struct AiExtensionSettings for key `ai` at line 1, column 6)"},
      {"[[ai.profiles]]\nprovider = 'openrouter'\n",
       "unknown variant `openrouter`, expected one of `Disabled`, `OpenAi`, `ChatGpt`, `Claude`, `Bedrock`, "
       "`Mistral`, `GoogleGemini`, `OpenRouter`, `AzureOpenAi`, `Ollama`, `LmStudio`, `OpenAiCompatible` "
       "for key `ai.profiles[0].provider` at line 2, column 12"},
      {"[ai.structuredOutputModes]\nk = 1\n",
       "invalid type: integer `1`, expected a string for key `ai.structuredOutputModes.k` at line 2, column 5"},
  };
  for (const auto& c : toml) EXPECT_EQ(toml_read(c.text), c.expected) << c.text;
}

// Each of the six records, given as a scalar, names itself; empty, it is its default.
template <typename T>
void expect_scalars_named_and_empty_forms_defaulted(const std::string& name) {
  using testing::json_kinds;
  // The type's name is passed in as text because it is part of the message being checked.
  const std::string expected = ", expected struct " + name;
  testing::expect_rows<T>({
      {R"("x")", R"(invalid type: string "x")" + expected},
      {"5", "invalid type: integer `5`" + expected},
      {"false", "invalid type: boolean `false`" + expected},
      {"null", "invalid type: null" + expected, json_kinds},
      {"{}", testing::as_read(T{})},
      {"[]", testing::as_read(T{})},
  });
}

// The empty array counts as an empty record because records can also be read by position, with
// fields that are not given keeping their defaults.
TEST(AiExtensionSettings, EveryRecordNamesItselfAndReadsEmptyFormsAsItsDefault) {
  expect_scalars_named_and_empty_forms_defaulted<ExtensionSettings>("ExtensionSettings");
  expect_scalars_named_and_empty_forms_defaulted<AiExtensionSettings>("AiExtensionSettings");
  expect_scalars_named_and_empty_forms_defaulted<AiProfile>("AiProfile");
  expect_scalars_named_and_empty_forms_defaulted<OpenRouterSettings>("OpenRouterSettings");
  expect_scalars_named_and_empty_forms_defaulted<AiRepositoryPolicy>("AiRepositoryPolicy");
  expect_scalars_named_and_empty_forms_defaulted<AiUsageRecord>("AiUsageRecord");
}

TEST(AiExtensionSettings, UnknownKeysAtAnyDepthArePassedOverInEveryForm) {
  // The entries hold only unknown keys, yet they still count as entries, so one default profile,
  // one default policy and one default usage record are expected, not empty lists.
  AiExtensionSettings expected;
  expected.profiles = {AiProfile{}};
  expected.repository_policies["/r"] = {};
  expected.usage_history = {AiUsageRecord{}};
  // Keys are matched by exact case: `Privacy` with the value "x" would fail if it were taken for
  // the real key. In the second row the array is read by position, so its single element sets
  // `enabled`.
  testing::expect_rows<AiExtensionSettings>({
      {R"({"Enabled":true,"future":{"a":[1,{"b":"c"}]},"profiles":[{"apiKey":"k","Model":"m",)"
       R"("openRouter":{"Privacy":"x","sort":[]},"effortCapability":{"status":"unknown","note":{"n":1}}}],)"
       R"("repositoryPolicies":{"/r":{"Exclusions":1}},"usageHistory":[{"extra":[true]}]})",
       testing::as_read(expected)},
      {"[true]", testing::as_read(AiExtensionSettings{.enabled = true})},
  });
}

// 4294967296 is 2^32, one more than a u32 can hold, so it is refused and not brought down to 1024.
// A whole number written as 24.0 is refused as well, and so is one in quotes.
TEST(AiExtensionSettings, LimitsAreUnsigned32BitIntegers) {
  using testing::json_kinds;
  testing::expect_rows<ExtensionSettings>({
      {R"({"ai":{"commitContextLimitKib":-1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"ai":{"conflictContextLimitKib":4294967296}})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"ai":{"commitMessageMaxTokens":24.0}})", "invalid type: floating point `24.0`, expected u32"},
      {R"({"ai":{"conflictResolutionMaxTokens":"512"}})", R"(invalid type: string "512", expected u32)"},
      {R"({"ai":{"commitContextLimitKib":null}})", "invalid type: null, expected u32", json_kinds},
  });
}

TEST(AiExtensionSettings, TheSelectedProfileIsTheFirstWithTheIdElseTheFirstOfAll) {
  struct Selection {
    std::vector<std::string> ids;
    std::string selected_id;
    int expected;  // the index of the profile selected; -1: none
  };
  // Ids are compared exactly, so "B" and " b" match nothing and fall back to index 0. Of two
  // profiles called "b" the earlier wins, and an empty selection does match a profile whose id is
  // empty, giving 1 in the last row.
  const std::vector<Selection> cases = {
      {{}, "a", -1},        {{}, "", -1},          {{"a", "b"}, "", 0},       {{"a", "b"}, "b", 1},
      {{"a", "b"}, "B", 0}, {{"a", "b"}, " b", 0}, {{"x", "b", "b"}, "b", 1}, {{"a", ""}, "", 1},
  };
  for (const auto& c : cases) {
    AiExtensionSettings settings{.selected_profile_id = c.selected_id};
    for (const auto& id : c.ids) settings.profiles.push_back(AiProfile{.id = id});
    const AiProfile* selected = settings.selected_profile();
    // The subtraction works only because the returned pointer refers to an element of
    // settings.profiles itself; a pointer to a copy would have no meaningful index.
    const int index = selected == nullptr ? -1 : static_cast<int>(selected - settings.profiles.data());
    EXPECT_EQ(index, c.expected) << "selected `" << c.selected_id << "` among " << c.ids.size();
  }
}

// A block as a user may write it reads, and both writers give it back whole.
TEST(AiExtensionSettings, AHandWrittenBlockSurvivesTomlThenJsonThenToml) {
  // Mixes the accepted spellings on purpose: an enumeration as a one-entry table, a capability as
  // a pair, and the second profile's openRouter as an array. The repository keys are quoted
  // because dots and slashes in them would otherwise be read as structure or rejected.
  const std::string toml = R"([ai]
enabled = true
selectedProfileId = "work"
globalExclusions = ["*.lock", "a, b", " spaced "]

[[ai.profiles]]
id = "work"
chatGptAccountId = ""
provider = "AzureOpenAi"
apiStyle = { Responses = {} }
authMode = "Header"
authHeader = "api-key"
azureDeployment = "gpt"
reasoningPreference = "Low"
effortCapability = ["supported", ["Low", "High"]]

[ai.profiles.extraHeaders]
"x-lower" = "1"
"X-Upper" = "2, 3"

[ai.profiles.openRouter]
requireParameters = false
preferredProviders = ["one, two", " three "]

[[ai.profiles]]
id = "local"
provider = "Ollama"
openRouter = ["StrictZdr", false]

[ai.repositoryPolicies."/home/me/repo.git/sub.dir"]
exclusions = ["vendor/**"]
includeCommitHistory = false

[ai.repositoryPolicies."C:\\work"]
commitMessageMode = "FreeForm"

[ai.structuredOutputModes]
"OpenAi|https://api.example/v1|Responses|m.1" = "jsonSchema"

[[ai.usageHistory]]
timestamp = 1700000000
provider = "Claude"
cost = 3
status = "completed"
)";
  const auto read = support::read_toml_document<ExtensionSettings>(toml);
  ASSERT_TRUE(read) << read.error();
  const auto& ai = read->ai;
  ASSERT_EQ(ai.profiles.size(), 2u);
  // Compares addresses, so the selected profile must be the stored one and not an equal copy.
  EXPECT_EQ(ai.selected_profile(), &ai.profiles[0]);
  // An id written as empty stays distinct from one left out, which the second profile reads as
  // nullopt.
  EXPECT_EQ(ai.profiles[0].chat_gpt_account_id, "");
  EXPECT_EQ(ai.profiles[0].api_style, AiApiStyle::responses);
  // The headers are kept in byte order, not in the order written: capitals sort before small
  // letters, so "X-Upper" comes ahead of "x-lower". The policies below follow the same rule, with
  // "/" ahead of "C".
  EXPECT_EQ(ai.profiles[0].extra_headers.begin()->first, "X-Upper");
  EXPECT_TRUE(ai.profiles[0].open_router.allow_fallbacks);
  EXPECT_FALSE(ai.profiles[0].open_router.require_parameters);
  EXPECT_EQ(ai.profiles[1].open_router.privacy, OpenRouterPrivacy::strict_zdr);
  // The array gives only the first two fields by position; this one is not among them and keeps
  // its default of true.
  EXPECT_TRUE(ai.profiles[1].open_router.require_parameters);
  EXPECT_EQ(ai.profiles[1].chat_gpt_account_id, std::nullopt);
  EXPECT_EQ(ai.repository_policies.begin()->first, "/home/me/repo.git/sub.dir");
  EXPECT_EQ(ai.repository_policies.rbegin()->first, "C:\\work");
  // Written as the integer 3 in the file: a cost accepts whole numbers, unlike the limits, which
  // refuse 24.0.
  EXPECT_EQ(ai.usage_history.at(0).cost, 3.0);

  const std::string json = support::write_json(*read);
  // Reads the text directly and expects the same bytes back, so key order and number format must
  // be stable too; the next check compares the values.
  EXPECT_EQ(testing::json_text_outcome<ExtensionSettings>(json), "= " + json);
  EXPECT_EQ(support::read_json<ExtensionSettings>(nlohmann::json::parse(json)), *read);
  const auto written = support::write_toml_document(*read);
  ASSERT_TRUE(written);
  EXPECT_EQ(support::read_toml_document<ExtensionSettings>(*written), *read) << *written;
}

// A policy's and a usage record's optional values are null in JSON and absent in TOML.
TEST(AiExtensionSettings, OptionalValuesOfPoliciesAndUsageRecordsSurviveBothForms) {
  ExtensionSettings settings;
  auto& ai = settings.ai;
  // The spaces around the model are there to show that, unlike prompts, it is stored untrimmed.
  ai.profiles = {AiProfile{}, AiProfile{.id = "b", .provider = AiProvider::ollama, .model = " m "}};
  ai.repository_policies["/home/me/b"] = AiRepositoryPolicy{.include_commit_history = false};
  ai.repository_policies["/home/me/a"] =
      AiRepositoryPolicy{.exclusions = {"*.lock", " x\\y "}, .commit_message_mode = AiCommitMessageMode::free_form};
  ai.structured_output_modes = {{"OpenAi|https://x|Responses|m", "jsonSchema"}};
  // The second record has an input count of 0, which must survive as a real value and not be
  // confused with one that is unset.
  ai.usage_history = {AiUsageRecord{.timestamp = 1700000000, .provider = AiProvider::claude, .cost = 0.25},
                      AiUsageRecord{.input_tokens = 0, .byok = true, .routed_model = "r", .status = "completed"}};

  const std::string json = support::write_json(settings);
  // The raw string shows the JSON escape: the single backslash in the stored exclusion is written
  // as two.
  EXPECT_NE(json.find(R"("/home/me/a":{"exclusions":["*.lock"," x\\y "],"includeCommitHistory":null,)"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("inputTokens":null,"outputTokens":null,"reasoningTokens":null,"cachedTokens":null,)"
                      R"("cost":0.25)"),
            std::string::npos)
      << json;
  EXPECT_EQ(support::read_json<ExtensionSettings>(nlohmann::json::parse(json)), settings);

  const auto toml = support::write_toml_document(settings);
  ASSERT_TRUE(toml) << toml.error();
  // The block's own switch and policy b's; policy a has none.
  std::size_t switches = 0;
  // Each search starts one character after the last hit; starting at the hit itself would find it
  // again without end.
  for (auto at = toml->find("includeCommitHistory"); at != std::string::npos;
       at = toml->find("includeCommitHistory", at + 1)) {
    ++switches;
  }
  EXPECT_EQ(switches, 2u) << *toml;
  // Neither usage record sets this value, so if the key turned up, an unset value would have been
  // written.
  EXPECT_EQ(toml->find("cachedTokens"), std::string::npos) << *toml;
  EXPECT_EQ(support::read_toml_document<ExtensionSettings>(*toml), settings) << *toml;
}

}  // namespace
}  // namespace pelmor::ai
